# Prints the size of the built module: every build shows what a change costs.
file(SIZE ${MODULE} module_bytes)
math(EXPR module_kib "(${module_bytes} + 1023) / 1024")
message(STATUS "zovexsfx.exe: ${module_bytes} bytes (${module_kib} KiB)")
