// Tests of the filter machine: hand-assembled programs, parsed and run, with the registers, flags
// and memory they must leave.
#include "unpack/filter_vm.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "crypt/byte_order.h"
#include "support/filter_asm.h"

namespace {

constexpr uint32_t C = VM_FLAG_C, Z = VM_FLAG_Z, S = VM_FLAG_S;
constexpr uint32_t ANY_FLAGS = 0x5A5A5A5A;  // a case that does not look at the flags

FilterProgram Prepare(const std::string& source) {
    std::vector<uint8_t> code = AssembleFilter(source);
    FilterProgram program;
    PrepareProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
    return program;
}

struct Machine {
    FilterVm vm;
    Machine() { vm.Allocate(); }
    bool Run(FilterProgram& program, std::vector<uint32_t> regs = {}) {
        uint32_t initial[FILTER_RECORD_REGISTERS] = {};
        for (size_t i = 0; i < regs.size(); i++)
            initial[i] = regs[i];
        return vm.Execute(program, initial);
    }
    uint32_t Word(uint32_t address) const { return LoadLe32(vm.Memory() + address); }
};

}  // namespace

TEST(FilterVm, Operations) {
    struct Case {
        const char* program;
        std::vector<std::pair<int, uint32_t>> registers;  // register, value it must hold
        uint32_t flags;
        std::vector<std::pair<uint32_t, uint32_t>> words;  // address, 32-bit value there
    } cases[] = {
        // Immediates in each number form, and the register form.
        {"mov r0, 5; mov r1, 200; mov r2, 0x1234; mov r3, 0x12345678; mov r4, -3; mov r5, r3",
         {{0, 5}, {1, 200}, {2, 0x1234}, {3, 0x12345678}, {4, 0xFFFFFFFD}, {5, 0x12345678}},
         ANY_FLAGS,
         {}},
        // Memory at a register, at a register plus a base, at a base.
        {"mov r1, 0x100; mov [r1], 0x11223344; mov [r1+4], r1; mov [0x108], 7; mov r2, [r1+4];"
         "mov r3, [r1]",
         {{2, 0x100}, {3, 0x11223344}},
         ANY_FLAGS,
         {{0x100, 0x11223344}, {0x104, 0x100}, {0x108, 7}}},
        // Byte mode writes one byte of a register or of memory, and reads the lowest one.
        {"mov r0, 0x12345678; mov.b r0, 0xAB; mov r1, 0x200; mov [r1], -1; mov.b [r1+1], 0;"
         "mov r2, 0x3344; mov.b r3, r2",
         {{0, 0x123456AB}, {3, 0x44}},
         ANY_FLAGS,
         {{0x200, 0xFFFF00FF}}},
        // Addresses wrap at the memory size; a word at the last address reads the slack.
        {"mov r1, 0x3FFFF; mov [r1+2], 0xAABBCCDD; mov [0x3FFFF], 0x11223344; mov r0, [0x3FFFF];"
         "mov r2, [0x40002]",
         {{0, 0x11223344}, {2, 0xAABBCC}},
         ANY_FLAGS,
         {{1, 0xAABBCCDD}}},
        {"mov r0, 5; cmp r0, 7", {{0, 5}}, C | S, {}},
        {"mov r0, 7; cmp r0, 7", {}, Z, {}},
        {"mov r0, 0x90000000; cmp r0, 1", {}, S, {}},
        {"mov r0, -1; add r0, 2", {{0, 1}}, C, {}},
        {"mov r0, -1; add r0, 1", {{0, 0}}, Z, {}},
        {"mov r0, 0x7FFFFFFF; add r0, 1", {{0, 0x80000000}}, S, {}},
        // Byte mode stores the low byte; the flags come from the 32-bit sum.
        {"mov r0, 0xFF; add.b r0, 1", {{0, 0}}, 0, {}},
        {"mov r0, 0x80; add.b r0, 0x80", {{0, 0}}, 0, {}},
        {"mov r0, 3; sub r0, 5", {{0, 0xFFFFFFFE}}, C | S, {}},
        {"mov r0, 5; sub r0, 5", {{0, 0}}, Z, {}},
        {"mov r0, 0x1FF; sub.b r0, 0xFF", {{0, 0x100}}, Z, {}},
        {"mov r0, -1; inc r0", {{0, 0}}, Z, {}},
        {"mov r0, 0x1FF; inc.b r0", {{0, 0x100}}, 0, {}},
        {"dec r0", {{0, 0xFFFFFFFF}}, S, {}},
        {"mov r0, 0xF0F0; xor r0, 0xFF00", {{0, 0x0FF0}}, 0, {}},
        {"mov r0, 0xF0; and r0, 0x0F", {{0, 0}}, Z, {}},
        {"mov r0, 0x80000000; or r0, 1", {{0, 0x80000001}}, S, {}},
        {"mov r1, 6; test r1, 1", {{1, 6}}, Z, {}},
        {"mov r1, 0x1F0; xor.b r1, 0xF0", {{1, 0x100}}, Z, {}},
        {"mov r0, 0x0F; not r0", {{0, 0xFFFFFFF0}}, ANY_FLAGS, {}},
        {"mov r0, 0x1234; not.b r0", {{0, 0x12CB}}, ANY_FLAGS, {}},
        {"mov r0, 0x80000001; shl r0, 1", {{0, 2}}, C, {}},
        // A shift by 0 keeps the value and takes the carry from a shift by 31.
        {"mov r0, 1; shl r0, 0", {{0, 1}}, C, {}},
        {"mov r0, 0xC0; shl.b r0, 1", {{0, 0x80}}, 0, {}},
        {"mov r0, 3; shr r0, 1", {{0, 1}}, C, {}},
        {"mov r0, 0x80000000; shr r0, 31", {{0, 1}}, 0, {}},
        {"mov r0, 0x80000000; sar r0, 4", {{0, 0xF8000000}}, S, {}},
        {"mov r0, 0x80000008; sar r0, 4", {{0, 0xF8000000}}, S | C, {}},
        {"mov r0, 1; neg r0", {{0, 0xFFFFFFFF}}, C | S, {}},
        {"neg r0", {{0, 0}}, Z, {}},
        {"mov r0, 0x101; neg.b r0", {{0, 0x1FF}}, C | S, {}},
        {"mov r0, 0x10000; mul r0, 0x10001", {{0, 0x10000}}, ANY_FLAGS, {}},
        {"mov r0, 0x1FF; mul.b r0, 2", {{0, 0x1FE}}, ANY_FLAGS, {}},
        {"mov r0, 100; div r0, 7", {{0, 14}}, ANY_FLAGS, {}},
        {"mov r0, 100; div r0, r1", {{0, 100}}, ANY_FLAGS, {}},  // by zero: unchanged
        {"mov r0, 0x1FF; div.b r0, 0x10", {{0, 0x10F}}, ANY_FLAGS, {}},
        // Carry in: 5 + 1 + 1; r = a with a carry in carries out; no carry in.
        {"mov r0, -1; add r0, 2; mov r1, 5; adc r1, 1", {{1, 7}}, 0, {}},
        {"mov r0, -1; add r0, 2; mov r1, 5; adc r1, -1", {{1, 5}}, C, {}},
        {"mov r1, 5; adc r1, -1", {{1, 4}}, C, {}},
        {"mov r0, -1; add r0, 2; mov r1, 5; sbb r1, 1", {{1, 3}}, 0, {}},
        {"mov r0, -1; add r0, 2; mov r1, 5; sbb r1, -1", {{1, 5}}, C, {}},
        {"mov r0, -1; add r0, 2; sbb r1, 0", {{1, 0xFFFFFFFF}}, C | S, {}},
        {"mov r0, 1; mov r1, 2; xchg r0, r1", {{0, 2}, {1, 1}}, ANY_FLAGS, {}},
        {"mov [8], 0x11223344; mov r0, 0x55667788; xchg.b r0, [8]",
         {{0, 0x55667744}},
         ANY_FLAGS,
         {{8, 0x11223388}}},
        {"mov [0x10], 0x80; movzx r0, [0x10]; movsx r1, [0x10]; mov r2, 0x17F; movsx r3, r2",
         {{0, 0x80}, {1, 0xFFFFFF80}, {3, 0x7F}},
         ANY_FLAGS,
         {}},
        // The stack: a push below the top, and back.
        {"mov r0, 0x1234; push r0; pop r1",
         {{1, 0x1234}, {7, 0x40000}},
         ANY_FLAGS,
         {{0x3FFFC, 0x1234}}},
        {"push 9; pop [0x20]; push [0x20]; pop r2", {{2, 9}}, ANY_FLAGS, {{0x20, 9}}},
        {"mov r0, 1; cmp r0, 2; pushf; pop r1", {{1, C | S}}, C | S, {}},
        {"push 0x12345; popf", {{7, 0x40000}}, 0x12345, {}},
        {"mov r0, 1; mov r1, 2; mov r2, 3; mov r3, 4; mov r4, 5; mov r5, 6; mov r6, 7; pusha;"
         "mov r0, 0; mov r1, 0; mov r2, 0; mov r3, 0; mov r4, 0; mov r5, 0; mov r6, 0; popa",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 0x40000}},
         ANY_FLAGS,
         {{0x3FFFC, 1}, {0x3FFE4, 7}, {0x3FFE0, 0x40000}}},
        // popa reloads R7 from the lowest word.
        {"pusha; mov [r7], 0x30000; popa; jmp @100", {{7, 0x30000}}, ANY_FLAGS, {}},
        {"mov r0, 3; print", {{0, 3}}, ANY_FLAGS, {}},
        // call pushes the next command's index; ret returns there.
        {"call @3; mov r1, 5; jmp @100; mov r0, 7; ret",
         {{0, 7}, {1, 5}, {7, 0x40000}},
         ANY_FLAGS,
         {}},
        // A jump past the last command ends the program there.
        {"mov r0, 1; jmp @50; mov r0, 2", {{0, 1}}, ANY_FLAGS, {}},
        // A register as jump target.
        {"mov r2, 3; jmp r2; mov r0, 1; mov r1, 1", {{0, 0}, {1, 1}}, ANY_FLAGS, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Machine m;
        FilterProgram program = Prepare(c.program);
        EXPECT_TRUE(m.Run(program));
        for (const auto& r : c.registers)
            EXPECT_EQ(m.vm.registers[r.first], r.second) << "R" << r.first;
        if (c.flags != ANY_FLAGS) {
            EXPECT_EQ(m.vm.flags, c.flags);
        }
        for (const auto& w : c.words)
            EXPECT_EQ(m.Word(w.first), w.second) << std::hex << w.first;
    }
}

TEST(FilterVm, ConditionalJumps) {
    // "mov r2, a; cmp r2, b; jX @4; mov r0, 1; mov r1, 1": R0 stays 0 when the jump is taken.
    struct Case {
        const char* jump;
        uint32_t a, b;  // cmp a, b sets the flags: C when a < b, Z when equal, S from a - b
        bool taken;
    } cases[] = {
        {"jz", 4, 4, true},   {"jz", 4, 5, false}, {"jnz", 4, 5, true},  {"jnz", 4, 4, false},
        {"js", 4, 5, true},   {"js", 5, 4, false}, {"jns", 5, 4, true},  {"jns", 4, 5, false},
        {"jb", 4, 5, true},   {"jb", 5, 4, false}, {"jbe", 4, 4, true},  {"jbe", 4, 5, true},
        {"jbe", 5, 4, false}, {"ja", 5, 4, true},  {"ja", 4, 4, false},  {"ja", 4, 5, false},
        {"jae", 5, 4, true},  {"jae", 4, 4, true}, {"jae", 4, 5, false},
    };
    for (const Case& c : cases) {
        std::string source = "mov r2, " + std::to_string(c.a) + "; cmp r2, " + std::to_string(c.b) +
                             "; " + c.jump + " @4; mov r0, 1; mov r1, 1";
        SCOPED_TRACE(source);
        Machine m;
        FilterProgram program = Prepare(source);
        EXPECT_TRUE(m.Run(program));
        EXPECT_EQ(m.vm.registers[0], c.taken ? 0u : 1u);
        EXPECT_EQ(m.vm.registers[1], 1u);
    }
}

TEST(FilterVm, JumpOperandForms) {
    // Command 0 jumps to the command under test at `here`; every other command is "call @end",
    // so R1 (popped at the end) is the landing command + 1.
    struct Case {
        uint32_t here;
        uint32_t sent;
        uint32_t target;
    } cases[] = {
        {5, 3, 8}, {200, 140, 76}, {20, 300, 44}, {150, 300, 44}, {5, 12, 1}, {30, 20, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        const uint32_t end = 260;
        std::string source = "jmp @" + std::to_string(c.here);
        for (uint32_t i = 1; i < end; i++) {
            source +=
                i == c.here ? "; jmp " + std::to_string(c.sent) : "; call @" + std::to_string(end);
        }
        source += "; pop r1";
        FilterProgram program = Prepare(source);
        Machine m;
        EXPECT_TRUE(m.Run(program));
        EXPECT_EQ(m.vm.registers[1], c.target + 1);
    }
}

TEST(FilterVm, ParsingEdges) {
    // Only the check byte: nothing but the final return, which ends at once.
    uint8_t onlyCheck[] = {0};
    FilterProgram program;
    PrepareProgram(onlyCheck, 1, &program);
    ASSERT_EQ(program.commands.Size(), 1u);
    EXPECT_EQ(program.commands[0].opcode, VM_RET);
    Machine m;
    EXPECT_TRUE(m.Run(program, {1, 2, 3}));
    EXPECT_EQ(m.vm.registers[2], 3u);

    // Static data, then two commands and the return.
    FilterProgram withData = Prepare(".data 1, 2, 0xFF; inc r0; inc r0");
    ASSERT_EQ(withData.staticData.Size(), 3u);
    EXPECT_EQ(withData.staticData[2], 0xFF);
    EXPECT_EQ(withData.commands[withData.commands.Size() - 1].opcode, VM_RET);
    EXPECT_TRUE(m.Run(withData));
    EXPECT_EQ(m.vm.registers[0], 2u);

    // Static data announced longer than the code stop at its end.
    BitWriter w;
    w.Put(0, 8);               // check byte (not looked at here)
    w.Put(1, 1);               // static data follow
    PutFilterNumber(w, 1000);  // 1001 bytes announced
    w.Put(0xAB, 8), w.Put(0xCD, 8);
    FilterProgram truncated;
    PrepareProgram(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()), &truncated);
    EXPECT_LE(truncated.staticData.Size(), 3u);
    EXPECT_EQ(truncated.commands[truncated.commands.Size() - 1].opcode, VM_RET);

    // Code past the parse limit is not read: a long run of "inc r0" counts only what fits.
    std::string source = "inc r0";
    for (int i = 0; i < 70000; i++)
        source += "; inc r0";
    std::vector<uint8_t> code = AssembleFilter(source);
    ASSERT_GT(code.size(), FILTER_CODE_PARSE_LIMIT);
    FilterProgram limited;
    PrepareProgram(code.data(), static_cast<uint32_t>(code.size()), &limited);
    EXPECT_TRUE(m.Run(limited));
    // Each "inc r0" takes 9 bits; the check byte and the static-data bit come first.
    EXPECT_EQ(m.vm.registers[0], (FILTER_CODE_PARSE_LIMIT * 8 - 9) / 9);
}

TEST(FilterVm, WrittenImmediatesLastAcrossRuns) {
    // xchg leaves R0's old value in the command's immediate; the next run sees it.
    FilterProgram program = Prepare("xchg r0, 100");
    Machine m;
    EXPECT_TRUE(m.Run(program, {1}));
    EXPECT_EQ(m.vm.registers[0], 100u);
    EXPECT_TRUE(m.Run(program, {2}));
    EXPECT_EQ(m.vm.registers[0], 1u);
}

TEST(FilterVm, BudgetEndsEndlessLoops) {
    struct Case {
        const char* program;
        bool ends;
    } cases[] = {
        {"jmp @0", false},
        {"call @0", false},  // the stack wraps through memory; the budget still ends it
        {"mov r0, 1000; dec r0; jnz @1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        FilterProgram program = Prepare(c.program);
        Machine m;
        EXPECT_EQ(m.Run(program), c.ends);
    }
}
