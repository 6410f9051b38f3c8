// driver/link_end/unwind_table_anchor.cpp - an empty unwind-table section for the module's link.
//
// The module has no unwind tables: it is compiled without them and defines the toolchain helpers
// that would bring theirs (module_runtime.cpp). GNU ld 2.40 crashed on the module's link with no
// unwind-table section in its input at all; an empty one satisfies it and takes no room in the
// program. It is compiled without link-time optimization, which would not pass the section on.
asm(".section .eh_frame,\"dr\"\n\t.text");
