// unpack/filter_format.h - the filter machine: memory layout, calling convention, instruction set
// and the standard filters; shared by the decoder and the filter programs of src/pack/.
//
// A filter runs over one stretch of decoded output placed at machine address 0. Its parameters
// come in registers R0..R6 and in the fixed globals at GLOBAL_AREA; it leaves the address and
// length of its output in the globals. Every machine address is taken modulo FILTER_MEMORY_SIZE.
#pragma once

#include <cstdint>

// ---- Memory layout ------------------------------------------------------------------------------

constexpr uint32_t FILTER_MEMORY_SIZE = 0x40000;
constexpr uint32_t FILTER_MEMORY_MASK = FILTER_MEMORY_SIZE - 1;
// A 32-bit access at the last address reads these bytes past the end instead of wrapping.
constexpr uint32_t FILTER_MEMORY_SLACK = 4;
// The global area: the fixed globals, the record's user data, then the program's static data.
constexpr uint32_t GLOBAL_AREA = 0x3C000;
constexpr uint32_t GLOBAL_AREA_SIZE = 0x2000;
constexpr uint32_t FIXED_GLOBALS_SIZE = 0x40;

// Offsets in the fixed globals (little-endian 32-bit values).
constexpr uint32_t GLOBAL_REGISTERS = 0x00;       // R0..R6 of the record
constexpr uint32_t GLOBAL_BLOCK_LENGTH = 0x1C;    // in: stretch length; out: output length
constexpr uint32_t GLOBAL_OUTPUT_ADDRESS = 0x20;  // out: output address (0 on entry)
constexpr uint32_t GLOBAL_WRITTEN_LOW = 0x24;     // bytes of the entry written before the stretch
constexpr uint32_t GLOBAL_WRITTEN_HIGH = 0x28;
constexpr uint32_t GLOBAL_EXEC_COUNT = 0x2C;  // how many records used this filter before

// Registers on entry: R0..R6 from the record (defaults below), R7 the stack pointer.
constexpr int FILTER_RECORD_REGISTERS = 7;
constexpr int REGISTER_GLOBALS = 3;       // default: GLOBAL_AREA
constexpr int REGISTER_BLOCK_LENGTH = 4;  // default: the stretch length
constexpr int REGISTER_EXEC_COUNT = 5;    // default: the execution count
constexpr int REGISTER_FILE_OFFSET = 6;   // always: low 32 bits of the bytes written before
constexpr int REGISTER_STACK = 7;         // FILTER_MEMORY_SIZE on entry; the stack grows down

// Commands one run may execute before it is stopped.
constexpr int32_t FILTER_OP_BUDGET = 25000000;

// Only the first this many bytes of program code are parsed.
constexpr uint32_t FILTER_CODE_PARSE_LIMIT = 0x8000;

// ---- Instruction set ----------------------------------------------------------------------------

enum VmOpcode : uint8_t {
    VM_MOV,
    VM_CMP,
    VM_ADD,
    VM_SUB,
    VM_JZ,
    VM_JNZ,
    VM_INC,
    VM_DEC,
    VM_JMP,
    VM_XOR,
    VM_AND,
    VM_OR,
    VM_TEST,
    VM_JS,
    VM_JNS,
    VM_JB,
    VM_JBE,
    VM_JA,
    VM_JAE,
    VM_PUSH,
    VM_POP,
    VM_CALL,
    VM_RET,
    VM_NOT,
    VM_SHL,
    VM_SHR,
    VM_SAR,
    VM_NEG,
    VM_PUSHA,
    VM_POPA,
    VM_PUSHF,
    VM_POPF,
    VM_MOVZX,
    VM_MOVSX,
    VM_XCHG,
    VM_MUL,
    VM_DIV,
    VM_ADC,
    VM_SBB,
    VM_PRINT,
    // Never encoded in code: the decoder's command for a recognised standard filter, whose
    // first operand is the filter type.
    VM_STANDARD_FILTER,
};
constexpr int VM_ENCODABLE_OPCODES = VM_STANDARD_FILTER;  // 40

// Per-opcode attributes.
constexpr uint8_t VM_OPERAND_COUNT_MASK = 0x03;
constexpr uint8_t VM_BYTE_MODE = 0x04;  // a byte-mode bit follows the opcode
constexpr uint8_t VM_JUMP = 0x08;       // op1 is a command index
constexpr uint8_t VM_CALL_OR_RET = 0x10;
constexpr uint8_t VM_READS_FLAGS = 0x20;
constexpr uint8_t VM_WRITES_FLAGS = 0x40;
constexpr uint8_t VM_OPCODE_ATTRIBUTES[VM_ENCODABLE_OPCODES] = {
    6, 70, 70, 70, 41, 41, 69, 69, 9, 70, 70, 70, 70, 41, 41, 41, 41, 41,  41,  1,
    1, 17, 16, 5,  70, 70, 70, 69, 0, 0,  32, 64, 2,  2,  6,  6,  6,  102, 102, 0,
};
static_assert(VM_OPCODE_ATTRIBUTES[VM_CALL] == (VM_CALL_OR_RET | 1), "call takes its target");
static_assert(VM_OPCODE_ATTRIBUTES[VM_ADC] == (VM_WRITES_FLAGS | VM_READS_FLAGS | VM_BYTE_MODE | 2),
              "adc reads the carry");

// Opcode field: 0..7 as a 0 bit and three bits; 8..39 as six bits holding opcode + 24.
constexpr int VM_SHORT_OPCODE_BITS = 4;
constexpr int VM_LONG_OPCODE_BITS = 6;
constexpr uint32_t VM_LONG_OPCODE_BIAS = 24;

// Operand field, by its leading bits:
//   1rrr              register Rr
//   00 + value        immediate: 8 bits in byte mode, else a filter number
//   010rrr            memory at Rr
//   0110rrr + number  memory at Rr + number
//   0111 + number     memory at number
constexpr int VM_REGISTER_OPERAND_BITS = 4;
constexpr int VM_IMMEDIATE_TAG_BITS = 2;
constexpr int VM_MEMORY_REGISTER_BITS = 6;
constexpr int VM_MEMORY_REGISTER_BASE_BITS = 7;
constexpr int VM_MEMORY_BASE_BITS = 4;

// Jump operands that are immediates are relative to the command unless at least this value:
// v >= 256: command v - 256; v >= 136: here + v - 264; v >= 16: here + v - 8; v >= 8: here + v -
// 16; else here + v.
constexpr uint32_t VM_JUMP_ABSOLUTE = 256;

// Flag bits.
constexpr uint32_t VM_FLAG_C = 1;
constexpr uint32_t VM_FLAG_Z = 2;
constexpr uint32_t VM_FLAG_S = 0x80000000u;

// ---- Standard filters ---------------------------------------------------------------------------

enum StandardFilterType : uint32_t {
    FILTER_NONE,
    FILTER_X86_CALL,
    FILTER_X86_CALL_JUMP,
    FILTER_IA64,
    FILTER_RGB,
    FILTER_AUDIO,
    FILTER_DELTA,
    FILTER_UPCASE,
};

// A program is run natively instead of interpreted when its code has this length and CRC-32.
// Searched in this order; the first match wins.
struct StandardFilterCode {
    StandardFilterType type;
    uint32_t codeLength;
    uint32_t codeCrc32;
};
constexpr StandardFilterCode STANDARD_FILTER_CODES[] = {
    {FILTER_X86_CALL, 53, 0xAD576887u}, {FILTER_X86_CALL_JUMP, 57, 0x3CD7E57Eu},
    {FILTER_IA64, 120, 0x3769893Fu},    {FILTER_DELTA, 29, 0x0E06077Du},
    {FILTER_RGB, 149, 0x1C2C5DC8u},     {FILTER_AUDIO, 216, 0xBC85E701u},
    {FILTER_UPCASE, 40, 0x46B9C560u},
};

// Stretches this long or longer are left alone: code filters (x86, IA-64) work in place up to the
// global area; the others write their output after their input, so both must fit below it.
constexpr uint32_t CODE_FILTER_LIMIT = 0x3C000;
constexpr uint32_t DATA_FILTER_LIMIT = 0x1E000;
