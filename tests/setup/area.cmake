# Start-up looks for the skin archive in the program's own resources, so the tests carry them too.
target_sources(${TOVIK_AREA_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/TovikSetup.rc)
add_dependencies(${TOVIK_AREA_TARGET} tovik_skin_archive)
# The version the built setup program must carry: the build files' own.
target_compile_definitions(${TOVIK_AREA_TARGET} PRIVATE TOVIK_SETUP_VERSION="${TOVIK_VERSION}")

# The install worker's tests run whole installs against the product-API stand-in of the core tests,
# which serves the stand-in client package under the switch "pkg=client".
target_sources(${TOVIK_AREA_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tests/core/support/ApiStandin.cpp)
target_link_libraries(${TOVIK_AREA_TARGET} PRIVATE crypt32)
target_compile_definitions(${TOVIK_AREA_TARGET} PRIVATE TOVIK_TEST_CLIENT_PACKAGE_SWITCHES="pkg=client")
add_dependencies(${TOVIK_AREA_TARGET} tovik_standin_package)
set(TOVIK_AREA_FIXTURES api_standin)
# A stand-in for the product client that ends by itself: named like it (so the install waits for
# it), it holds a file open without sharing for a while. Built into a folder of its own, away from
# the stand-in client of the same name.
add_executable(tovik_file_holder ${PROJECT_SOURCE_DIR}/tests/support/programs/FileHolder.cpp)
target_link_options(tovik_file_holder PRIVATE -municode)
set_target_properties(tovik_file_holder PROPERTIES OUTPUT_NAME tvgate RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/holder)
add_dependencies(${TOVIK_AREA_TARGET} tovik_file_holder)
# A stand-in for the product's service that takes its time to stop.
add_executable(tovik_service_standin ${PROJECT_SOURCE_DIR}/tests/support/programs/ServiceStandIn.cpp)
target_link_options(tovik_service_standin PRIVATE -municode)
add_dependencies(${TOVIK_AREA_TARGET} tovik_service_standin)
add_dependencies(${TOVIK_AREA_TARGET} tovik_pin_command)
# The update steps in a process of their own, for the tests that end one half-way.
add_executable(tovik_update_runner ${PROJECT_SOURCE_DIR}/tests/support/programs/UpdateRunner.cpp)
target_link_options(tovik_update_runner PRIVATE -municode)
target_link_libraries(tovik_update_runner PRIVATE tovik_setup)
add_dependencies(${TOVIK_AREA_TARGET} tovik_update_runner)
# The install worker's longest cases in entries of their own (updates over an earlier install, and
# failing installs), beside the rest of the area.
tovik_area_part(setup_pipeline_updates COST 45
  FILTER "InstallPipelineTest.AnUpdate*:InstallPipelineTest.AProductProcess*:InstallPipelineTest.ASecondInstall*")
tovik_area_part(setup_update_kills COST 40 FILTER "UpdateEndedHalfWay*")
tovik_area_part(setup_pipeline_quits COST 60 FILTER "InstallPipelineTest.QuitDuring*")
tovik_area_part(setup_pipeline_failures COST 40
  FILTER "InstallPipelineTest.EachFailure*:InstallPipelineTest.APackageWithout*:InstallPipelineTest.ARetry*")
set(TOVIK_AREA_COST 30)
