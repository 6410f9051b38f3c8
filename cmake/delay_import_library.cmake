# cmake/delay_import_library.cmake - a delay-load import library for one system DLL.
#
# Run as a script: cmake -DNM=... -DDLLTOOL=... -DOBJCOPY=... -DIMPORT_LIBRARY=libNAME.a
# -DDLL=NAME.dll -DOUTPUT=libNAME_delayed.a -P delay_import_library.cmake
#
# Lists every function of the toolchain's import library and has dlltool make an import library
# whose functions load the DLL on their first call (through the C runtime's delay-load helper)
# instead of when the program starts (through the binder of driver/module_runtime.cpp). The names
# stay decorated for the linker and are imported undecorated, as the toolchain's own import
# libraries do. dlltool keeps the DLL's handle, zero until the first call, in initialized data:
# moved to the zero-initialized data it takes no room in the program, whose only initialized data
# the handles were (a 512-byte section for 20 bytes).
execute_process(COMMAND ${NM} -g --defined-only ${IMPORT_LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not list ${IMPORT_LIBRARY}")
endif()
string(REGEX MATCHALL "__imp__[A-Za-z0-9_@]+" imports "${symbols}")
list(REMOVE_DUPLICATES imports)
set(definition "LIBRARY ${DLL}\nEXPORTS\n")
foreach(symbol ${imports})
  string(REGEX REPLACE "^__imp__" "" name "${symbol}")
  string(APPEND definition "${name}\n")
endforeach()
file(WRITE ${OUTPUT}.def "${definition}")
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${OUTPUT}.def --dllname ${DLL}
  --output-delaylib ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${DLLTOOL} could not make ${OUTPUT}")
endif()
execute_process(COMMAND ${OBJCOPY} --rename-section .data=.bss,alloc ${OUTPUT}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJCOPY} could not move the DLL handle of ${OUTPUT}")
endif()
