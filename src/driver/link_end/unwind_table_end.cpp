// driver/link_end/unwind_table_end.cpp - the zero word that ends the module's unwind table.
//
// The module is compiled without unwind tables, but a few helpers from the toolchain's libraries
// (64-bit division, operator delete) bring theirs. The linker walks the table to a zero entry,
// which the C runtime's last start-up object normally supplies; without that object the linker
// (GNU ld 2.40) crashed. This file is linked after every library, so its word comes last, and
// without link-time optimization, which would move it into the first object.
__attribute__((used, section(".eh_frame"), aligned(4))) extern const int UNWIND_TABLE_END[] = {0};
