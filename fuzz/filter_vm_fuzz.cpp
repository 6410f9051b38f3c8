// fuzz/filter_vm_fuzz.cpp - the filter machine on arbitrary programs: parsing code (every operand
// form, static data, jumps) and running it over arbitrary memory, twice, so that immediates a
// program wrote are seen by its second run. The first two bytes give the code length; the code
// follows (its check byte is not needed: the caller checks it before parsing); the rest is the
// start of the machine memory, with its length in R4 as a filter run would have it.
#include <cstring>

#include "fuzz_target.h"
#include "unpack/filter_vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    size_t codeLength =
        (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % (size - 1);
    if (codeLength == 0) codeLength = 1;
    const uint8_t* code = data + 2;
    const uint8_t* rest = code + codeLength;
    size_t restLength = size - 2 - codeLength;
    if (restLength > FILTER_MEMORY_SIZE) restLength = FILTER_MEMORY_SIZE;

    FilterProgram program;
    PrepareProgram(code, static_cast<uint32_t>(codeLength), &program);
    static FilterVm vm;
    vm.Allocate();
    const uint32_t registers[FILTER_RECORD_REGISTERS] = {
        0, 0, 0, 0, static_cast<uint32_t>(restLength), 0, 0x1000};
    // A second run only after a normal end: a program that spent its budget would spend it again.
    for (int run = 0; run < 2; run++) {
        memset(vm.Memory(), 0, FILTER_MEMORY_SIZE + FILTER_MEMORY_SLACK);
        memcpy(vm.Memory(), rest, restLength);
        if (!vm.Execute(program, registers)) break;
    }
    return 0;
}
