// tests/sanitizer_defaults.cpp - sanitizer settings built into every unit test program.
//
// The engine handles a failed allocation itself (ReportOutOfMemory), so the address sanitizer's
// allocator must return null for an impossible size instead of stopping the program. Built in,
// rather than set in the environment, so the test programs behave the same when run by hand.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
