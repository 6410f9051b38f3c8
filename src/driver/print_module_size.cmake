# Prints the size of the built module and, from its link map, what takes the room: every build
# shows what a change costs and where.
file(SIZE ${MODULE} module_bytes)
math(EXPR module_kib "(${module_bytes} + 1023) / 1024")
message(STATUS "zovexsfx.exe: ${module_bytes} bytes (${module_kib} KiB)")
if(MAP)
  execute_process(COMMAND python3 ${SUMMARY_SCRIPT} ${MAP} 12 OUTPUT_VARIABLE summary)
  message(STATUS "${summary}")
endif()
