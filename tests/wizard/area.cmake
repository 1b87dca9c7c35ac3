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
set(TOVIK_AREA_FIXTURES api_standin)
# The wizard's cases in entries along the fixtures they use, each in a sandbox of its own; the area's
# own entry "wizard" runs the rest (the whole installs by mouse and the refused request).
tovik_area_part(wizard_main FILTER "MainWindowTest.*" COST 100)
tovik_area_part(wizard_keyboard FILTER "KeyboardTest.*" COST 60)
tovik_area_part(wizard_accessibility FILTER "AccessibilityTest.*" COST 50)
tovik_area_part(wizard_message_box FILTER "MessageBoxTest.*" COST 30)
tovik_area_part(wizard_e2e_keyboard FILTER "EndToEndTest.KeyboardOnly*" COST 60)
# The installs driven by the command line (silent, passive, the help box) and their exit codes, in
# two entries: the silent exits, and the runs that take longer (an update and a download ended with
# the process and started again, a second start during a silent run, the passive wizard).
tovik_area_part(wizard_e2e_unattended FILTER "UnattendedTest.Silent*:UnattendedTest.Below*" COST 60)
tovik_area_part(wizard_e2e_unattended_runs COST 80 FILTER
  "UnattendedTest.AnUpdate*:UnattendedTest.ADownload*:UnattendedTest.AnInteractive*:UnattendedTest.Passive*:UnattendedTest.Closing*:UnattendedTest.HelpBox*")
tovik_area_part(wizard_e2e_download FILTER "EndToEndTest.ACutDownload*" COST 50)
# The installs through the proxy of the Internet settings read the recording proxy's record, in turn
# with the proxy area (tests/proxy/area.cmake).
tovik_area_part(wizard_e2e_proxy FILTER "EndToEndTest.*Prox*" COST 50
                FIXTURES connect_proxy LOCKS tovik_internet_settings)
set(TOVIK_AREA_COST 80)

# The import table of the setup this build makes (and, in the i686 build, of the shipped bytes):
# only libraries that Windows maps from the system folder whatever lies beside the program.
find_program(TOVIK_OBJDUMP NAMES ${TOVIK_TRIPLE}-objdump REQUIRED)
set(tovik_checked_programs ${CMAKE_BINARY_DIR}/bin/TovikSetup.exe)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  list(APPEND tovik_checked_programs ${PROJECT_SOURCE_DIR}/out/TovikSetup.exe)
endif()
add_test(NAME import_table COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wizard/check-imports.sh ${TOVIK_OBJDUMP}
         ${tovik_checked_programs})

# The release's signing step on this build's setup program: a throwaway certificate from the test
# CA, osslsigncode's check of the signature, and a changed byte that fails it.
add_test(NAME release_signature COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wizard/check-signature.sh
         ${CMAKE_BINARY_DIR}/bin/TovikSetup.exe ${CMAKE_BINARY_DIR}/release_signature)

# The shipped program end to end (tests/wizard/shipped-e2e.sh), once, in the build that makes it:
# out/TovikSetup.exe as `make release` left it, signed with a test certificate, reaching the stand-in
# through the product's own host names; then a whole install from a folder of planted libraries, none
# of which may be loaded.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(tovik_product_hosts "")
  foreach(url ${TOVIK_API_PRIMARY} ${TOVIK_API_SECONDARY} ${TOVIK_WEB_HOST})
    string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" host "${url}")
    list(APPEND tovik_product_hosts ${host})
  endforeach()
  list(REMOVE_DUPLICATES tovik_product_hosts)
  add_test(NAME shipped_e2e COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wizard/shipped-e2e.sh ${CMAKE_BINARY_DIR}
           ${PROJECT_SOURCE_DIR}/out/TovikSetup.exe ${TOVIK_OBJDUMP} ${tovik_product_hosts})
  # It makes its own namespaces, prefix and display, so it needs no sandbox and shares nothing.
  set_tests_properties(shipped_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${TOVIK_TEST_TIMEOUT} COST 90
    ENVIRONMENT "${TOVIK_TEST_ENVIRONMENT}")
endif()

# The wizard at 100, 125, 150 and 200 % display scale (Wine's "LogPixels" 96, 120, 144, 192, which a
# program reads when it starts), an entry a scale, each in a sandbox whose prefix has that scale and
# whose display is large enough for the 200 % window; at 150 % also a whole install end to end and
# the refused request. Screenshots go to <build>/screenshots-scaled.
function(tovik_scaled_test name dpi filter cost)
  tovik_sandboxed_test(${name} SCREEN 2560x1600x24 LOGPIXELS ${dpi}
    ENVIRONMENT "TOVIK_TEST_DPI=${dpi}" "TOVIK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots-scaled"
    COMMAND $<TARGET_FILE:${TOVIK_AREA_TARGET}> --gtest_color=no "--gtest_filter=${filter}")
  set_tests_properties(${name} PROPERTIES COST ${cost})
endfunction()
foreach(dpi 96 120 144 192)
  tovik_scaled_test(wizard_scaled_${dpi} ${dpi} "ScaledWizardTest.*:MessageBoxTest.AtTheDisplayScale*" 40)
endforeach()
tovik_scaled_test(wizard_scaled_144_e2e 144
  "EndToEndTest.CustomInstallFromStartPageToTheStartedClient:EndToEndTest.Refused*:EndToEndTest.ACutDownload*" 50)
set_tests_properties(wizard_scaled_144_e2e PROPERTIES FIXTURES_REQUIRED api_standin)
