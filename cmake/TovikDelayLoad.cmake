# Delay-import libraries for the Windows libraries that are not KnownDLLs. Windows maps a KnownDLL
# from the system folder whatever lies beside the program; any other library in the import table is
# looked for in the program's folder first, before a single instruction of ours has run. Linked
# through these instead, such a library is loaded on first use, after start-up has confined the
# search to the system folder, and the delay-load helper is answered with the system folder's copy
# or, where that copy is missing, not at all: the program ends (core/SystemLibraries.cpp).
#
# Each library is made at build time from mingw's own import library: its __imp_ symbols name every
# export, and dlltool turns that list into a library of delay-load thunks.
find_program(TOVIK_NM NAMES ${TOVIK_TRIPLE}-nm REQUIRED)
find_program(TOVIK_DLLTOOL NAMES ${TOVIK_TRIPLE}-dlltool REQUIRED)
find_program(TOVIK_OBJCOPY NAMES ${TOVIK_TRIPLE}-objcopy REQUIRED)
find_program(TOVIK_AR NAMES ${TOVIK_TRIPLE}-ar REQUIRED)
find_program(TOVIK_AS NAMES ${TOVIK_TRIPLE}-as REQUIRED)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(TOVIK_DLLTOOL_MACHINE i386:x86-64)
else()
  set(TOVIK_DLLTOOL_MACHINE i386)
endif()
set(TOVIK_DELAY_IMPORT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MakeDelayImportLib.cmake)

# tovik_delay_import(<import library name> <dll file name>) defines the link target
# tovik_delay_<import library name>, to be linked in place of the plain library.
function(tovik_delay_import name dll)
  find_library(TOVIK_IMPORT_LIB_${name} NAMES lib${name}.a REQUIRED NO_CACHE)
  set(import_lib ${TOVIK_IMPORT_LIB_${name}})
  set(output ${CMAKE_BINARY_DIR}/delayimp/libtovik_delay_${name}.a)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DNM=${TOVIK_NM} -DDLLTOOL=${TOVIK_DLLTOOL} -DOBJCOPY=${TOVIK_OBJCOPY}
            -DAR=${TOVIK_AR} -DAS=${TOVIK_AS} -DMACHINE=${TOVIK_DLLTOOL_MACHINE}
            -DIMPORT_LIB=${import_lib} -DDLL=${dll} -DOUTPUT=${output} -P ${TOVIK_DELAY_IMPORT_SCRIPT}
    DEPENDS ${import_lib} ${TOVIK_DELAY_IMPORT_SCRIPT}
    COMMENT "Delay-import library for ${dll}"
    VERBATIM)
  add_custom_target(tovik_delay_${name}_make DEPENDS ${output})
  add_library(tovik_delay_${name} INTERFACE)
  target_link_libraries(tovik_delay_${name} INTERFACE ${output})
  add_dependencies(tovik_delay_${name} tovik_delay_${name}_make)
endfunction()

tovik_delay_import(version version.dll)
tovik_delay_import(iphlpapi iphlpapi.dll)
tovik_delay_import(crypt32 crypt32.dll)
tovik_delay_import(bcrypt bcrypt.dll)
# A KnownDLL only from Windows 8 on; Windows 7 looks for it beside the program.
tovik_delay_import(gdiplus gdiplus.dll)
# The user's proxy settings, read only when a transfer is made.
tovik_delay_import(winhttp winhttp.dll)
