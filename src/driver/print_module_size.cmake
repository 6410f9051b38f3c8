# Prints the size of the built module and, from its link map, what takes the room: every build
# shows what a change costs and where.
#
# It also fails the build when the link holds a static constructor or thread-local data: the
# module starts at its own entry, without the C runtime's start-up code that would run them.
if(MAP)
  file(STRINGS ${MAP} runtime_initialized REGEX "^ \\.(ctors|CRT|tls)[$. ]")
  if(runtime_initialized)
    list(JOIN runtime_initialized "\n" listing)
    message(FATAL_ERROR "zovexsfx.exe needs start-up code it does not have (a static object "
                        "with a constructor, or thread-local data):\n${listing}")
  endif()
endif()
file(SIZE ${MODULE} module_bytes)
math(EXPR module_kib "(${module_bytes} + 1023) / 1024")
message(STATUS "zovexsfx.exe: ${module_bytes} bytes (${module_kib} KiB)")
if(MAP)
  execute_process(COMMAND python3 ${SUMMARY_SCRIPT} ${MAP} 12 OUTPUT_VARIABLE summary)
  message(STATUS "${summary}")
endif()
