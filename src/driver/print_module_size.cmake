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
# Frames below a page, and what a large frame keeps below its last stack probe, are not probed
# (CMakeLists.txt says why the module probes inline); the pushes of the calls that follow go a few
# words further. Windows commits the stack one guard page at a time, so each such stretch must stay
# well inside a page: the build fails on a stack allocation of 3,584 bytes or more that is not a
# probed page.
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${MODULE} OUTPUT_VARIABLE code)
  string(REGEX MATCHALL "[0-9a-f]+:[ \t]+sub +\\$0x[0-9a-f]+,%esp" allocations "${code}")
  foreach(allocation ${allocations})
    string(REGEX REPLACE ".*\\$(0x[0-9a-f]+),.*" "\\1" allocation_bytes "${allocation}")
    math(EXPR allocation_bytes "${allocation_bytes}")
    if(allocation_bytes GREATER_EQUAL 3584 AND NOT allocation_bytes EQUAL 4096)
      message(FATAL_ERROR "zovexsfx.exe allocates ${allocation_bytes} bytes of stack without a "
                          "probe (${allocation}): move a large local to the heap or a static")
    endif()
  endforeach()
endif()
file(SIZE ${MODULE} module_bytes)
math(EXPR module_kib "(${module_bytes} + 1023) / 1024")
message(STATUS "zovexsfx.exe: ${module_bytes} bytes (${module_kib} KiB)")
if(MAP)
  execute_process(COMMAND python3 ${SUMMARY_SCRIPT} ${MAP} 12 OUTPUT_VARIABLE summary)
  message(STATUS "${summary}")
endif()
