# The wizard's own tests drive the real window and message box (in this program, with the skin from
# its resources) and the real TovikSetup.exe (end to end, against the product-API stand-in that the
# core tests' fixture starts). Screenshots go to <build>/screenshots.
target_sources(${TOVIK_AREA_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/TovikSetup.rc
               ${CMAKE_CURRENT_SOURCE_DIR}/wizard/WizardTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/wizard/PngWriter.cpp
               ${PROJECT_SOURCE_DIR}/tests/core/support/ApiStandin.cpp)
target_link_libraries(${TOVIK_AREA_TARGET} PRIVATE crypt32 tovik_stb)
add_dependencies(${TOVIK_AREA_TARGET} tovik_skin_archive tovik_standin_package)
set_tests_properties(wizard PROPERTIES FIXTURES_REQUIRED api_standin)
# The wizard and the install worker's tests both install into this Wine prefix and write the one
# uninstall entry: never at the same time.
set_tests_properties(wizard setup PROPERTIES RESOURCE_LOCK tovik_install_state)

# The import table of the setup this build makes (and, in the i686 build, of the shipped bytes):
# only libraries that Windows maps from the system folder whatever lies beside the program.
find_program(TOVIK_OBJDUMP NAMES ${TOVIK_TRIPLE}-objdump REQUIRED)
set(tovik_checked_programs ${CMAKE_BINARY_DIR}/bin/TovikSetup.exe)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  list(APPEND tovik_checked_programs ${PROJECT_SOURCE_DIR}/out/TovikSetup.exe)
endif()
add_test(NAME import_table COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wizard/check-imports.sh ${TOVIK_OBJDUMP}
         ${tovik_checked_programs})

# The shipped program end to end (tests/wizard/shipped-e2e.sh), once, in the build that makes it:
# out/TovikSetup.exe as `make release` left it, reaching the stand-in through the product's own host
# names; then a whole install from a folder of planted libraries, none of which may be loaded.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(tovik_product_hosts "")
  foreach(url ${TOVIK_API_PRIMARY} ${TOVIK_API_SECONDARY} ${TOVIK_WEB_HOST})
    string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" host "${url}")
    list(APPEND tovik_product_hosts ${host})
  endforeach()
  list(REMOVE_DUPLICATES tovik_product_hosts)
  add_test(NAME shipped_e2e COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wizard/shipped-e2e.sh ${CMAKE_BINARY_DIR}
           ${PROJECT_SOURCE_DIR}/out/TovikSetup.exe ${TOVIK_OBJDUMP} ${tovik_product_hosts})
  set_tests_properties(shipped_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
    RESOURCE_LOCK "tovik_display;tovik_install_state"
    ENVIRONMENT "TOVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOVIK_BINARY_DIR=${CMAKE_BINARY_DIR}")
endif()
