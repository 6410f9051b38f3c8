// unpack/filter_vm.h - the filter machine: program code parsed into commands, and their
// interpreter.
//
// Invariants: every memory access stays inside the machine memory (addresses are masked, and a
// 32-bit access at the last address lands in the slack); every run ends within FILTER_OP_BUDGET
// taken jumps. Code is parsed once per filter into commands whose operands need no more decoding;
// an immediate operand lives in its command, so a program that writes one sees the new value in
// every later run of the same filter.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_format.h"

enum class VmOperandKind : uint8_t { NONE, REGISTER, IMMEDIATE, MEMORY };

struct VmOperand {
    VmOperandKind kind;
    // Register number; for a memory operand without a register, VM_ZERO_REGISTER.
    uint8_t reg;
    uint32_t value;  // an immediate (the stored value a command may overwrite)
    uint32_t base;   // added to the register of a memory operand
};

struct VmCommand {
    uint8_t opcode;  // VmOpcode
    bool byteMode;
    VmOperand op1;
    VmOperand op2;
};

// A prepared program: its commands (always ending with a return) and the static data that came
// with its code.
struct FilterProgram {
    GrowableArray<VmCommand> commands;
    GrowableArray<uint8_t> staticData;
};

// The machine's variable-length number: a 2-bit tag, then 4, 8 (or a small negative number), 16
// or 32 bits.
uint32_t ReadFilterNumber(BitReader& in);

// Parses code[0..length) (byte 0 is the check byte, which the caller has verified) into program,
// replacing what it held. Only the first FILTER_CODE_PARSE_LIMIT bytes are looked at.
void PrepareProgram(const uint8_t* code, uint32_t length, FilterProgram* program);
// A program of one standard-filter command and the return.
void PrepareStandardProgram(StandardFilterType type, FilterProgram* program);
// A program that only returns: its filter leaves every stretch as it is.
void PrepareReturnProgram(FilterProgram* program);

class FilterVm {
public:
    // Registers R0..R7 and a register that always reads 0, for memory operands without one.
    static constexpr int VM_ZERO_REGISTER = 8;

    FilterVm() = default;
    FilterVm(const FilterVm&) = delete;
    FilterVm& operator=(const FilterVm&) = delete;

    // Allocates and clears the memory on the first call; later calls keep it.
    void Allocate();
    void Free() { memory.Reset(); }
    bool Allocated() const { return static_cast<bool>(memory); }
    // FILTER_MEMORY_SIZE + FILTER_MEMORY_SLACK bytes.
    uint8_t* Memory() const { return memory.Get(); }

    // Runs program from its first command with R0..R6 = initialRegisters, R7 = FILTER_MEMORY_SIZE
    // and no flags, over the memory as the caller prepared it. True when the program ended, false
    // when it spent its budget.
    bool Execute(FilterProgram& program, const uint32_t initialRegisters[FILTER_RECORD_REGISTERS]);

    uint32_t registers[VM_ZERO_REGISTER + 1] = {};
    uint32_t flags = 0;

private:
    HeapOwner<uint8_t> memory;
};
