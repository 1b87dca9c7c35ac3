# Makes a delay-import library from a mingw import library (see TovikDelayLoad.cmake).
# usage: cmake -DNM=<nm> -DDLLTOOL=<dlltool> -DOBJCOPY=<objcopy> -DMACHINE=<i386|i386:x86-64>
#              -DIMPORT_LIB=<lib.a> -DDLL=<name.dll> -DOUTPUT=<out.a> -P MakeDelayImportLib.cmake
foreach(var NM DLLTOOL OBJCOPY MACHINE IMPORT_LIB DLL OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeDelayImportLib: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -g ${IMPORT_LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MakeDelayImportLib: ${NM} failed on ${IMPORT_LIB}")
endif()

# On i686 a C symbol carries one more leading underscore than the export it stands for, and a
# stdcall one its argument size ("__imp__GetFileVersionInfoW@12"); the .def keeps the size, which
# dlltool -k then drops from the name the DLL is asked for.
if(MACHINE STREQUAL "i386")
  set(prefix "__imp__")
else()
  set(prefix "__imp_")
endif()
string(REGEX MATCHALL " I ${prefix}[^\r\n]+" lines "${symbols}")
set(exports "")
foreach(line IN LISTS lines)
  string(REPLACE " I ${prefix}" "" export "${line}")
  list(APPEND exports "${export}")
endforeach()
list(REMOVE_DUPLICATES exports)
list(LENGTH exports count)
if(count EQUAL 0)
  message(FATAL_ERROR "MakeDelayImportLib: no exports found in ${IMPORT_LIB}")
endif()
list(SORT exports)
list(JOIN exports "\n" body)

get_filename_component(name ${OUTPUT} NAME_WE)
get_filename_component(folder ${OUTPUT} DIRECTORY)
# dlltool leaves its temporary files in the working folder: one of its own per library.
set(work ${folder}/${name}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(WRITE ${work}/${name}.def "LIBRARY ${DLL}\nEXPORTS\n${body}\n")
execute_process(COMMAND ${DLLTOOL} -m ${MACHINE} -k -d ${name}.def -D ${DLL} -y ${OUTPUT}.new
                WORKING_DIRECTORY ${work} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MakeDelayImportLib: ${DLLTOOL} failed for ${DLL}")
endif()
# ld drops the code of an import library member whose function symbol nobody names, because a
# plain import stub is dead when callers go through __imp_ (every __declspec(dllimport) caller,
# wincrypt.h's for one). A delay stub is not dead then: the slot starts out pointing into it, and
# with the code dropped the first call jumps to address 0. ld only drops sections marked as code,
# so the stubs travel as data in a section that still lands in .text.
execute_process(COMMAND ${OBJCOPY} --rename-section .text=.text$tovikdelay,contents,alloc,load,readonly,data
                        ${OUTPUT}.new
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MakeDelayImportLib: ${OBJCOPY} failed for ${DLL}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
file(REMOVE_RECURSE ${work})
