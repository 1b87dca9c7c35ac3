# Makes a delay-import library from a mingw import library (see TovikDelayLoad.cmake).
# usage: cmake -DNM=<nm> -DDLLTOOL=<dlltool> -DOBJCOPY=<objcopy> -DAR=<ar> -DAS=<as>
#              -DMACHINE=<i386|i386:x86-64> -DIMPORT_LIB=<lib.a> -DDLL=<name.dll> -DOUTPUT=<out.a>
#              -P MakeDelayImportLib.cmake
foreach(var NM DLLTOOL OBJCOPY AR AS MACHINE IMPORT_LIB DLL OUTPUT)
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
set(archive ${OUTPUT}.new)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

# run(<tool> <arguments>...): in the working folder; any failure ends the build step.
function(run tool)
  execute_process(COMMAND ${tool} ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "MakeDelayImportLib (${DLL}): ${tool} ${ARGN} failed:\n${output}")
  endif()
endfunction()

file(WRITE ${work}/${name}.def "LIBRARY ${DLL}\nEXPORTS\n${body}\n")
run(${DLLTOOL} -m ${MACHINE} -k -d ${name}.def -D ${DLL} -y ${archive})

# ld drops the code of an import library member whose function symbol nobody names, because a
# plain import stub is dead when callers go through __imp_ (every __declspec(dllimport) caller,
# wincrypt.h's for one). A delay stub is not dead then: the slot starts out pointing into it, and
# with the code dropped the first call jumps to address 0. ld only drops sections marked as code,
# so the stubs travel as data in a section that still lands in .text.
run(${OBJCOPY} --rename-section .text=.text$tovikdelay,contents,alloc,load,readonly,data ${archive})

# On x86_64 the first call of each function passes through dlltool's common stub, which keeps the
# integer argument registers across the delay-load helper but not xmm0 to xmm3: a float argument
# (GdipDrawImageRect's coordinates) would reach the function as whatever the helper left there.
# That stub is replaced by one that keeps all eight; dlltool's stays behind under another name.
if(MACHINE STREQUAL "i386:x86-64")
  execute_process(COMMAND ${NM} ${archive} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  string(REGEX MATCH "[A-Za-z] (__tailMerge_[A-Za-z0-9_]+)" found "${symbols}")
  set(merge ${CMAKE_MATCH_1})
  string(REGEX MATCH "[A-Za-z] (__DELAY_IMPORT_DESCRIPTOR_[A-Za-z0-9_]+)" found "${symbols}")
  set(descriptor ${CMAKE_MATCH_1})
  execute_process(COMMAND ${AR} t ${archive} OUTPUT_VARIABLE members RESULT_VARIABLE status)
  string(REGEX MATCH "[^\n]*_h\\.o" head "${members}")
  if(NOT merge OR NOT descriptor OR NOT head)
    message(FATAL_ERROR "MakeDelayImportLib (${DLL}): dlltool's common stub or descriptor not found")
  endif()
  run(${AR} x ${archive} ${head})
  run(${OBJCOPY} --redefine-sym ${merge}=${merge}_dlltool ${head})
  file(WRITE ${work}/${name}_merge.s "\
	.section .text$tovikdelay,\"xr\"
	.p2align 4
	.globl ${merge}
	.def ${merge}; .scl 2; .type 32; .endef
	.seh_proc ${merge}
${merge}:
	subq $0x88, %rsp
	.seh_stackalloc 0x88
	movdqa %xmm0, 0x40(%rsp)
	.seh_savexmm %xmm0, 0x40
	movdqa %xmm1, 0x50(%rsp)
	.seh_savexmm %xmm1, 0x50
	movdqa %xmm2, 0x60(%rsp)
	.seh_savexmm %xmm2, 0x60
	movdqa %xmm3, 0x70(%rsp)
	.seh_savexmm %xmm3, 0x70
	.seh_endprologue
	movq %rcx, 0x20(%rsp)
	movq %rdx, 0x28(%rsp)
	movq %r8, 0x30(%rsp)
	movq %r9, 0x38(%rsp)
	movq %rax, %rdx
	leaq ${descriptor}(%rip), %rcx
	call __delayLoadHelper2
	movq 0x20(%rsp), %rcx
	movq 0x28(%rsp), %rdx
	movq 0x30(%rsp), %r8
	movq 0x38(%rsp), %r9
	movdqa 0x40(%rsp), %xmm0
	movdqa 0x50(%rsp), %xmm1
	movdqa 0x60(%rsp), %xmm2
	movdqa 0x70(%rsp), %xmm3
	addq $0x88, %rsp
	jmp *%rax
	.seh_endproc
")
  run(${AS} -o ${name}_merge.o ${name}_merge.s)
  run(${AR} r ${archive} ${head} ${name}_merge.o)
endif()

file(RENAME ${archive} ${OUTPUT})
file(REMOVE_RECURSE ${work})
