# The wizard's own tests drive the real window and message box (in this program, with the skin from
# its resources) and the real TovikSetup.exe (end to end, against the product-API stand-in that the
# core tests' fixture starts). Screenshots go to <build>/screenshots.
target_sources(${TOVIK_AREA_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/TovikSetup.rc
               ${CMAKE_CURRENT_SOURCE_DIR}/wizard/WizardTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/wizard/PngWriter.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/wizard/RenderedPixels.cpp
               ${PROJECT_SOURCE_DIR}/tests/core/support/ApiStandin.cpp
               ${PROJECT_SOURCE_DIR}/tests/proxy/ProxyTestSupport.cpp)
target_link_libraries(${TOVIK_AREA_TARGET} PRIVATE crypt32 tovik_stb)
add_dependencies(${TOVIK_AREA_TARGET} tovik_skin_archive tovik_standin_package)
# An install through the proxy of the Internet settings needs the proxy area's recording proxy.
set_tests_properties(wizard PROPERTIES FIXTURES_REQUIRED "api_standin;connect_proxy")
# The wizard and the install worker's tests both install into this Wine prefix and write the one
# uninstall entry: never at the same time.
set_tests_properties(wizard setup PROPERTIES RESOURCE_LOCK tovik_install_state)
# It sets the Internet settings in turn with the proxy area (tests/proxy/area.cmake).
set_property(TEST wizard APPEND PROPERTY RESOURCE_LOCK tovik_internet_settings)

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
  # The product's host names are not loopback names: a proxy that another test sets would take them.
  set_tests_properties(shipped_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
    RESOURCE_LOCK "tovik_display;tovik_install_state;tovik_internet_settings"
    ENVIRONMENT "TOVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOVIK_BINARY_DIR=${CMAKE_BINARY_DIR}")
endif()

# The wizard at 100, 125, 150 and 200 % display scale, in a Wine prefix and on a display of its own
# (tests/wizard/scaled-run.sh); at 150 % it also installs end to end from the stand-in.
add_test(NAME wizard_scaled COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wizard/scaled-run.sh ${CMAKE_BINARY_DIR})
set_tests_properties(wizard_scaled PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED api_standin
  ENVIRONMENT "TOVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOVIK_BINARY_DIR=${CMAKE_BINARY_DIR}")
