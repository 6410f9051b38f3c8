// unpack/filter_vm.cpp - parsing filter program code and running the commands.
#include "unpack/filter_vm.h"

#include <cstring>

#include "crypt/byte_order.h"
#include "unpack/standard_filters.h"

// The 2-bit tag is the top of a 16-bit look-ahead. Example: look-ahead 0x1400 has tag 0, so 6 bits
// are consumed and (0x1400 >> 10) & 0xF = 5 is returned. Tag 1 whose next 4 bits are zero takes
// the 8 bits after them as the low byte of a value with all higher bits set.
uint32_t ReadFilterNumber(BitReader& in) {
    uint32_t look = in.Peek16();
    switch (look >> 14) {
    case 0:
        in.SkipFast(6);
        return (look >> 10) & 0xF;
    case 1:
        if (((look >> 10) & 0xF) == 0) {
            in.SkipFast(14);
            return 0xFFFFFF00u | ((look >> 2) & 0xFF);
        }
        in.SkipFast(10);
        return (look >> 6) & 0xFF;
    case 2:
        in.SkipFast(2);
        return in.ReadBits(16);
    default: {
        in.SkipFast(2);
        uint32_t high = in.ReadBits(16);
        return high << 16 | in.ReadBits(16);
    }
    }
}

namespace {

// A set first bit marks a register, 00 an immediate and 01 a memory operand. A memory operand
// without a register gets VM_ZERO_REGISTER, so at run time its address is just base.
VmOperand ReadOperand(BitReader& in, bool byteMode) {
    VmOperand op = {};
    uint32_t look = in.Peek16();
    if (look & 0x8000) {
        op.kind = VmOperandKind::REGISTER;
        op.reg = static_cast<uint8_t>((look >> 12) & 7);
        in.SkipFast(VM_REGISTER_OPERAND_BITS);
    } else if ((look & 0xC000) == 0) {
        op.kind = VmOperandKind::IMMEDIATE;
        // A byte-mode immediate is the 8 bits taken straight from the look-ahead; a word-mode
        // immediate is a filter number after the tag.
        if (byteMode) {
            op.value = (look >> 6) & 0xFF;
            in.SkipFast(VM_IMMEDIATE_TAG_BITS + 8);
        } else {
            in.SkipFast(VM_IMMEDIATE_TAG_BITS);
            op.value = ReadFilterNumber(in);
        }
    } else {
        op.kind = VmOperandKind::MEMORY;
        op.reg = FilterVm::VM_ZERO_REGISTER;
        if ((look & 0x2000) == 0) {  // 010rrr
            op.reg = static_cast<uint8_t>((look >> 10) & 7);
            in.SkipFast(VM_MEMORY_REGISTER_BITS);
        } else if ((look & 0x1000) == 0) {  // 0110rrr + base
            op.reg = static_cast<uint8_t>((look >> 9) & 7);
            in.SkipFast(VM_MEMORY_REGISTER_BASE_BITS);
            op.base = ReadFilterNumber(in);
        } else {  // 0111 + base
            in.SkipFast(VM_MEMORY_BASE_BITS);
            op.base = ReadFilterNumber(in);
        }
    }
    return op;
}

// The command index an immediate jump operand names, given the index of the jump itself.
uint32_t JumpTarget(uint32_t value, uint32_t here) {
    // Values 8..15 step back 8..1 commands, 16..135 forward 8..127 and 136..263 back 128..1.
    // Example: a jump at index 10 with value 20 targets 10 + 20 - 8 = 22. A target before index 0
    // wraps to a large number, which Execute treats as past the end.
    if (value >= VM_JUMP_ABSOLUTE) return value - VM_JUMP_ABSOLUTE;
    if (value >= 136) return here + value - 264;
    if (value >= 16) return here + value - 8;
    if (value >= 8) return here + value - 16;
    return here + value;
}

// With an empty stack this return ends the run, so execution never runs past the last parsed
// command.
void AppendReturn(FilterProgram* program) {
    VmCommand ret = {};
    ret.opcode = VM_RET;
    program->commands.Push(ret);
}

}  // namespace

// The static data is present only when the bit after the check byte is set. Immediate jump and
// call operands are turned into absolute command indexes here, once, so Execute uses them
// directly.
void PrepareProgram(const uint8_t* code, uint32_t length, FilterProgram* program) {
    program->commands.Clear();
    program->staticData.Clear();
    if (length > FILTER_CODE_PARSE_LIMIT) length = FILTER_CODE_PARSE_LIMIT;
    BitReader in;
    in.Attach(code, length);
    in.Skip(8);  // the check byte
    if (in.ReadBits(1)) {
        // The count is sent minus one, so 0 means one byte; the loop also stops at the end of the
        // code.
        uint32_t count = ReadFilterNumber(in) + 1;
        for (uint32_t i = 0; i < count && in.BytePos() < length; i++)
            program->staticData.Push(static_cast<uint8_t>(in.ReadBits(8)));
    }
    while (in.BytePos() < length) {
        VmCommand command = {};
        uint32_t look = in.Peek16();
        // A set top bit selects a long opcode from the top 6 bits less the bias; otherwise the top
        // 4 bits are the opcode.
        if (look & 0x8000) {
            command.opcode = static_cast<uint8_t>((look >> 10) - VM_LONG_OPCODE_BIAS);
            in.SkipFast(VM_LONG_OPCODE_BITS);
        } else {
            command.opcode = static_cast<uint8_t>(look >> 12);
            in.SkipFast(VM_SHORT_OPCODE_BITS);
        }
        uint8_t attributes = VM_OPCODE_ATTRIBUTES[command.opcode];
        if (attributes & VM_BYTE_MODE) command.byteMode = in.ReadBits(1) != 0;
        int operands = attributes & VM_OPERAND_COUNT_MASK;
        if (operands >= 1) command.op1 = ReadOperand(in, command.byteMode);
        if (operands == 2) command.op2 = ReadOperand(in, command.byteMode);
        bool jumps = (attributes & VM_JUMP) || command.opcode == VM_CALL;
        if (jumps && command.op1.kind == VmOperandKind::IMMEDIATE) {
            // The index this command gets once pushed, which relative jump offsets count from.
            uint32_t here = static_cast<uint32_t>(program->commands.Size());
            command.op1.value = JumpTarget(command.op1.value, here);
        }
        program->commands.Push(command);
    }
    AppendReturn(program);
}

void PrepareStandardProgram(StandardFilterType type, FilterProgram* program) {
    program->commands.Clear();
    program->staticData.Clear();
    VmCommand command = {};
    command.opcode = VM_STANDARD_FILTER;
    command.op1.kind = VmOperandKind::IMMEDIATE;
    // Execute casts this value back to the filter type.
    command.op1.value = type;
    program->commands.Push(command);
    AppendReturn(program);
}

void PrepareReturnProgram(FilterProgram* program) {
    program->commands.Clear();
    program->staticData.Clear();
    AppendReturn(program);
}

void FilterVm::Allocate() {
    if (memory) return;
    memory = HeapOwner<uint8_t>::AllocateOrDie(FILTER_MEMORY_SIZE + FILTER_MEMORY_SLACK);
    // Cleared once, so the first run sees zeros; later runs see what earlier runs and the caller
    // left.
    memset(memory.Get(), 0, FILTER_MEMORY_SIZE + FILTER_MEMORY_SLACK);
}

namespace {

// Where an operand lives for the command being run: a register or stored immediate (cell), or
// machine memory (bytes).
struct Place {
    uint32_t* cell;
    uint8_t* bytes;

    // One of cell and bytes is set by resolve. In byte mode a cell reads its low byte, and memory
    // reads one byte instead of a little-endian word.
    uint32_t Get(bool byteMode) const {
        if (bytes) return byteMode ? bytes[0] : LoadLe32(bytes);
        return byteMode ? (*cell & 0xFF) : *cell;
    }
    void Set(bool byteMode, uint32_t value) const {
        if (bytes) {
            if (byteMode) {
                bytes[0] = static_cast<uint8_t>(value);
            } else {
                StoreLe32(bytes, value);
            }
        } else {
            *cell = byteMode ? (*cell & ~0xFFu) | (value & 0xFF) : value;
        }
    }
};

// Zero, or the sign bit of the result.
inline uint32_t ZeroSign(uint32_t r) {
    return r == 0 ? VM_FLAG_Z : r & VM_FLAG_S;
}
// Flags of a subtraction r = a - b (- borrow).
inline uint32_t SubtractFlags(uint32_t r, uint32_t a, uint32_t borrow) {
    if (r == 0) return VM_FLAG_Z;
    // A borrow shows as a result above a. With a borrow in, a result equal to a means b was
    // 0xFFFFFFFF. Example: 3 - 5 gives 0xFFFFFFFE, above 3, so C and the sign bit are set.
    return ((r > a || (r == a && borrow)) ? VM_FLAG_C : 0) | (r & VM_FLAG_S);
}
// Flags of an addition r = a + b (+ carry).
inline uint32_t AddFlags(uint32_t r, uint32_t a, uint32_t carry) {
    if (r == 0) return VM_FLAG_Z;
    // Example: 0xFFFFFFFF + 2 gives 1, below a, so C is set.
    return ((r < a || (r == a && carry)) ? VM_FLAG_C : 0) | (r & VM_FLAG_S);
}

}  // namespace

bool FilterVm::Execute(FilterProgram& program,
                       const uint32_t initialRegisters[FILTER_RECORD_REGISTERS]) {
    KVO_ASSERT(memory);
    uint8_t* mem = memory.Get();
    uint32_t* R = registers;
    for (int i = 0; i < FILTER_RECORD_REGISTERS; i++)
        R[i] = initialRegisters[i];
    // R7 is the stack pointer and starts at the top of memory; the stack grows down.
    R[REGISTER_STACK] = FILTER_MEMORY_SIZE;
    R[VM_ZERO_REGISTER] = 0;
    flags = 0;

    VmCommand* commands = program.commands.Data();
    const uint32_t commandCount = static_cast<uint32_t>(program.commands.Size());
    // Every command spends one unit, but the budget is tested only at a taken jump, the one way a
    // program can repeat commands.
    int32_t budget = FILTER_OP_BUDGET;
    uint32_t ip = 0;
    // An immediate resolves to the value stored in its command, so a command that writes it
    // changes the program.
    auto resolve = [&](VmOperand& op) -> Place {
        switch (op.kind) {
        case VmOperandKind::REGISTER:
            return Place{&R[op.reg], nullptr};
        case VmOperandKind::MEMORY:
            return Place{nullptr, mem + ((R[op.reg] + op.base) & FILTER_MEMORY_MASK)};
        default:
            return Place{&op.value, nullptr};
        }
    };
    auto stackWord = [&](uint32_t address) { return mem + (address & FILTER_MEMORY_MASK); };

    while (ip < commandCount) {
        VmCommand& c = commands[ip];
        const bool bm = c.byteMode;
        // Both operands are resolved for every command; an absent operand resolves to its own
        // value field, which is never read.
        const Place p1 = resolve(c.op1);
        const Place p2 = resolve(c.op2);
        uint32_t jumpTarget = 0;
        bool jump = false;
        switch (c.opcode) {
        case VM_MOV:
            p1.Set(bm, p2.Get(bm));
            break;
        case VM_CMP: {
            uint32_t a = p1.Get(bm);
            // The flags of a subtraction; neither operand changes.
            flags = SubtractFlags(a - p2.Get(bm), a, 0);
            break;
        }
        case VM_ADD: {
            uint32_t a = p1.Get(bm), r = a + p2.Get(bm);
            p1.Set(bm, r);
            flags = AddFlags(r, a, 0);
            break;
        }
        case VM_SUB: {
            uint32_t a = p1.Get(bm), r = a - p2.Get(bm);
            p1.Set(bm, r);
            flags = SubtractFlags(r, a, 0);
            break;
        }
        case VM_JZ:
            jump = (flags & VM_FLAG_Z) != 0;
            break;
        case VM_JNZ:
            jump = (flags & VM_FLAG_Z) == 0;
            break;
        case VM_INC: {
            uint32_t r = p1.Get(bm) + 1;
            p1.Set(bm, r);
            flags = ZeroSign(r);
            break;
        }
        case VM_DEC: {
            uint32_t r = p1.Get(bm) - 1;
            p1.Set(bm, r);
            flags = ZeroSign(r);
            break;
        }
        case VM_JMP:
            jump = true;
            break;
        case VM_XOR: {
            uint32_t r = p1.Get(bm) ^ p2.Get(bm);
            p1.Set(bm, r);
            flags = ZeroSign(r);
            break;
        }
        case VM_AND: {
            uint32_t r = p1.Get(bm) & p2.Get(bm);
            p1.Set(bm, r);
            flags = ZeroSign(r);
            break;
        }
        case VM_OR: {
            uint32_t r = p1.Get(bm) | p2.Get(bm);
            p1.Set(bm, r);
            flags = ZeroSign(r);
            break;
        }
        case VM_TEST:
            flags = ZeroSign(p1.Get(bm) & p2.Get(bm));
            break;
        case VM_JS:
            jump = (flags & VM_FLAG_S) != 0;
            break;
        case VM_JNS:
            jump = (flags & VM_FLAG_S) == 0;
            break;
        case VM_JB:
            jump = (flags & VM_FLAG_C) != 0;
            break;
        case VM_JBE:
            jump = (flags & (VM_FLAG_C | VM_FLAG_Z)) != 0;
            break;
        case VM_JA:
            jump = (flags & (VM_FLAG_C | VM_FLAG_Z)) == 0;
            break;
        case VM_JAE:
            jump = (flags & VM_FLAG_C) == 0;
            break;
        case VM_PUSH: {
            // Stack words are always 32 bits, whatever the byte mode.
            uint32_t a = p1.Get(false);
            R[REGISTER_STACK] -= 4;
            StoreLe32(stackWord(R[REGISTER_STACK]), a);
            break;
        }
        case VM_POP:
            p1.Set(false, LoadLe32(stackWord(R[REGISTER_STACK])));
            R[REGISTER_STACK] += 4;
            break;
        case VM_CALL:
            jumpTarget = p1.Get(false);
            R[REGISTER_STACK] -= 4;
            StoreLe32(stackWord(R[REGISTER_STACK]), ip + 1);
            jump = true;
            break;
        case VM_RET:
            // A stack pointer at or above the top means no return address was pushed: the run
            // ended normally.
            if (R[REGISTER_STACK] >= FILTER_MEMORY_SIZE) return true;
            // The pop itself waits until the target is known to lie inside the program.
            jumpTarget = LoadLe32(stackWord(R[REGISTER_STACK]));
            jump = true;
            break;
        case VM_NOT:
            p1.Set(bm, ~p1.Get(bm));
            break;
        case VM_SHL: {
            uint32_t a = p1.Get(bm), b = p2.Get(bm);
            uint32_t r = a << (b & 31);
            p1.Set(bm, r);
            // C is the last bit shifted out: bit 31 of a shifted by b - 1. Example: a =
            // 0x80000001, b = 1 gives 2 with C set.
            flags = ZeroSign(r) | (((a << ((b - 1) & 31)) & 0x80000000u) ? VM_FLAG_C : 0);
            break;
        }
        case VM_SHR:
        case VM_SAR: {
            uint32_t a = p1.Get(bm), b = p2.Get(bm);
            uint32_t r = c.opcode == VM_SHR
                             ? a >> (b & 31)
                             : static_cast<uint32_t>(static_cast<int32_t>(a) >> (b & 31));
            p1.Set(bm, r);
            // C is bit b - 1 of a, the last one shifted out. Example: a = 6, b = 2 gives 1 with C
            // set, since bit 1 of 6 is set.
            flags = ZeroSign(r) | (((a >> ((b - 1) & 31)) & 1) ? VM_FLAG_C : 0);
            break;
        }
        case VM_NEG: {
            uint32_t r = 0u - p1.Get(bm);
            p1.Set(bm, r);
            // C is set for every nonzero result.
            flags = r == 0 ? VM_FLAG_Z : VM_FLAG_C | (r & VM_FLAG_S);
            break;
        }
        case VM_PUSHA: {
            uint32_t sp = R[REGISTER_STACK];
            for (uint32_t i = 0; i < 8; i++)
                StoreLe32(stackWord(sp - 4 - 4 * i), R[i]);
            R[REGISTER_STACK] = sp - 32;
            break;
        }
        case VM_POPA: {
            uint32_t sp = R[REGISTER_STACK];
            for (uint32_t i = 0; i < 8; i++)
                R[7 - i] = LoadLe32(stackWord(sp + 4 * i));
            break;
        }
        case VM_PUSHF:
            R[REGISTER_STACK] -= 4;
            StoreLe32(stackWord(R[REGISTER_STACK]), flags);
            break;
        case VM_POPF:
            flags = LoadLe32(stackWord(R[REGISTER_STACK]));
            R[REGISTER_STACK] += 4;
            break;
        case VM_MOVZX:
            // The source is read as one byte and the destination written as a whole word.
            p1.Set(false, p2.Get(true));
            break;
        case VM_MOVSX:
            p1.Set(false, static_cast<uint32_t>(static_cast<int8_t>(p2.Get(true))));
            break;
        case VM_XCHG: {
            uint32_t a = p1.Get(bm);
            p1.Set(bm, p2.Get(bm));
            p2.Set(bm, a);
            break;
        }
        case VM_MUL:
            p1.Set(bm, p1.Get(bm) * p2.Get(bm));
            break;
        case VM_DIV: {
            uint32_t b = p2.Get(bm);
            // A divisor of 0 leaves the destination unchanged.
            if (b != 0) p1.Set(bm, p1.Get(bm) / b);
            break;
        }
        case VM_ADC: {
            // The incoming carry is the C flag bit as the flags word holds it.
            uint32_t carry = flags & VM_FLAG_C;
            uint32_t a = p1.Get(bm), r = a + p2.Get(bm) + carry;
            p1.Set(bm, r);
            flags = AddFlags(r, a, carry);
            break;
        }
        case VM_SBB: {
            uint32_t borrow = flags & VM_FLAG_C;
            uint32_t a = p1.Get(bm), r = a - p2.Get(bm) - borrow;
            p1.Set(bm, r);
            flags = SubtractFlags(r, a, borrow);
            break;
        }
        case VM_PRINT:
            break;
        case VM_STANDARD_FILTER:
            // The standard filter works directly on machine memory and the registers.
            RunStandardFilter(static_cast<StandardFilterType>(c.op1.value), mem, R);
            break;
        default:
            // Parsing yields opcodes 0..39 only; the standard-filter command is made by the
            // decoder.
            KVO_ASSERT(false);
            break;
        }
        if (!jump) {
            ip++;
            budget--;
            continue;
        }
        // Conditional and plain jumps take op1's value as an absolute command index; after
        // parsing, an immediate operand already holds one.
        if (c.opcode != VM_CALL && c.opcode != VM_RET) jumpTarget = p1.Get(false);
        // A target past the last command, such as a return address left by a final call, ends the
        // run as finished.
        if (jumpTarget >= commandCount) return true;
        if (--budget <= 0) return false;
        // The return address is popped only once the jump is taken.
        if (c.opcode == VM_RET) R[REGISTER_STACK] += 4;
        ip = jumpTarget;
    }
    return true;
}
