// support/filter_asm.cpp - the test assembler of filter programs and the record builder.
#include "support/filter_asm.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "unpack/filter_format.h"

namespace {

const char* const MNEMONICS[VM_ENCODABLE_OPCODES] = {
    "mov",   "cmp",  "add",   "sub",   "jz",   "jnz", "inc", "dec", "jmp",   "xor",
    "and",   "or",   "test",  "js",    "jns",  "jb",  "jbe", "ja",  "jae",   "push",
    "pop",   "call", "ret",   "not",   "shl",  "shr", "sar", "neg", "pusha", "popa",
    "pushf", "popf", "movzx", "movsx", "xchg", "mul", "div", "adc", "sbb",   "print",
};

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// strtoll with base 0 accepts decimal, 0x hex, leading-zero octal and a sign, and any character
// left after the number throws. The cast keeps the low 32 bits, so "-3" becomes 0xFFFFFFFD, which
// PutFilterNumber then sends in its 14-bit form.
uint32_t ParseNumber(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) throw std::invalid_argument("missing number");
    char* end = nullptr;
    long long v = strtoll(t.c_str(), &end, 0);
    if (*end != 0) throw std::invalid_argument("bad number: " + t);
    return static_cast<uint32_t>(v);
}

// Only the exact text r0..r7 is a register. "r8" or "R1" returns -1 and is then read as a number,
// which throws.
int ParseRegister(const std::string& t) {
    if (t.size() == 2 && t[0] == 'r' && t[1] >= '0' && t[1] <= '7') return t[1] - '0';
    return -1;
}

// The forms are tried in order: register, bracketed memory, then immediate. Inside brackets the
// text is split at the first '+', and the part before it must be a register for the Rr forms.
// Otherwise the whole inside is read as one number, so "[8+r1]" throws.
void PutOperand(BitWriter& w, const std::string& text, bool byteMode) {
    std::string t = Trim(text);
    int reg = ParseRegister(t);
    if (reg >= 0) {
        w.Put(8 | reg, 4);  // 1rrr: register
        return;
    }
    if (!t.empty() && t[0] == '[') {
        if (t.back() != ']') throw std::invalid_argument("bad memory operand: " + t);
        std::string inner = Trim(t.substr(1, t.size() - 2));
        size_t plus = inner.find('+');
        std::string head = Trim(inner.substr(0, plus));
        int base = ParseRegister(head);
        if (base >= 0 && plus == std::string::npos) {
            w.Put(0b010, 3), w.Put(base, 3);  // 010rrr: memory at Rr
        } else if (base >= 0) {
            w.Put(0b0110, 4), w.Put(base, 3);  // 0110rrr: memory at Rr + number
            PutFilterNumber(w, ParseNumber(inner.substr(plus + 1)));
        } else {
            w.Put(0b0111, 4);  // 0111: memory at number
            PutFilterNumber(w, ParseNumber(inner));
        }
        return;
    }
    // A leading '@' adds VM_JUMP_ABSOLUTE to the command number. In byte mode an immediate goes
    // out as 8 raw bits with no number prefix, while memory offsets above always use the full
    // number form.
    uint32_t value =
        !t.empty() && t[0] == '@' ? VM_JUMP_ABSOLUTE + ParseNumber(t.substr(1)) : ParseNumber(t);
    w.Put(0b00, 2);  // 00: immediate
    if (byteMode) {
        w.Put(value & 0xFF, 8);
    } else {
        PutFilterNumber(w, value);
    }
}

// Newlines and ';' both end a statement. Blank statements are dropped, and the text after the last
// separator is flushed after the loop, so "mov r0, 1; ret" gives two statements.
std::vector<std::string> SplitStatements(const std::string& source) {
    std::vector<std::string> out;
    std::string current;
    for (char ch : source) {
        if (ch == '\n' || ch == ';') {
            if (!Trim(current).empty()) out.push_back(Trim(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!Trim(current).empty()) out.push_back(Trim(current));
    return out;
}

std::vector<std::string> SplitOperands(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        out.push_back(Trim(item));
    return out;
}

}  // namespace

// The 2-bit prefix picks the width. 0x2A is sent as 01 and 8 bits. 0xFFFFFFFD is sent as 01, a
// zero nibble and 0xFD; this form is kept apart from 16..255 by that zero high nibble, which those
// values never have. 300 is sent as 10 and 16 bits, and 0x12345 as 11, then 0x0001, then 0x2345.
void PutFilterNumber(BitWriter& w, uint32_t value) {
    if (value < 16) {
        w.Put(0b00, 2), w.Put(value, 4);
    } else if (value < 256) {
        w.Put(0b01, 2), w.Put(value, 8);  // the high nibble is not zero here
    } else if (value >= 0xFFFFFF00u) {
        w.Put(0b01, 2), w.Put(0, 4), w.Put(value & 0xFF, 8);
    } else if (value < 0x10000) {
        w.Put(0b10, 2), w.Put(value, 16);
    } else {
        w.Put(0b11, 2), w.Put(value >> 16, 16), w.Put(value & 0xFFFF, 16);
    }
}

std::vector<uint8_t> AssembleFilter(const std::string& source) {
    BitWriter w;
    // The placeholder puts every later bit at its final position; the check byte is filled in only
    // after all commands are written.
    w.Put(0, 8);  // check byte, filled in below
    std::vector<std::string> statements = SplitStatements(source);
    size_t first = 0;
    // rfind(".data", 0) == 0 is a prefix test. Only the first statement is checked, so a later
    // .data line fails as an unknown mnemonic. substr(5) drops the five characters of ".data".
    if (!statements.empty() && statements[0].rfind(".data", 0) == 0) {
        std::vector<std::string> items = SplitOperands(statements[0].substr(5));
        w.Put(1, 1);  // static data follow
        // The byte count goes out minus one: ".data 1, 2, 3" sends 2 in the 6-bit form, then three
        // bytes.
        PutFilterNumber(w, static_cast<uint32_t>(items.size()) - 1);
        for (const std::string& item : items)
            w.Put(ParseNumber(item) & 0xFF, 8);
        first = 1;
    } else {
        w.Put(0, 1);  // no static data
    }
    for (size_t s = first; s < statements.size(); s++) {
        const std::string& line = statements[s];
        size_t space = line.find_first_of(" \t");
        std::string mnemonic = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        bool byteMode = false;
        // The suffix is stripped only from a name longer than two characters; "mov.b" becomes
        // "mov" with byteMode set.
        if (mnemonic.size() > 2 && mnemonic.compare(mnemonic.size() - 2, 2, ".b") == 0) {
            byteMode = true;
            mnemonic.resize(mnemonic.size() - 2);
        }
        int opcode = -1;
        for (int i = 0; i < VM_ENCODABLE_OPCODES; i++) {
            if (mnemonic == MNEMONICS[i]) opcode = i;
        }
        if (opcode < 0) throw std::invalid_argument("unknown mnemonic: " + line);
        uint8_t attributes = VM_OPCODE_ATTRIBUTES[opcode];
        if (opcode < 8) {
            w.Put(static_cast<uint32_t>(opcode), VM_SHORT_OPCODE_BITS);
        } else {
            w.Put(static_cast<uint32_t>(opcode) + VM_LONG_OPCODE_BIAS, VM_LONG_OPCODE_BITS);
        }
        // The byte-mode bit is written only for commands whose attributes carry VM_BYTE_MODE.
        // Asking for byte mode on any other command throws instead of silently dropping it.
        if (attributes & VM_BYTE_MODE) {
            w.Put(byteMode, 1);
        } else if (byteMode) {
            throw std::invalid_argument("no byte mode: " + line);
        }
        std::vector<std::string> operands =
            Trim(rest).empty() ? std::vector<std::string>{} : SplitOperands(rest);
        // The operand count comes from the attributes' count bits and must match exactly, so a
        // missing or extra operand throws.
        if (operands.size() != (attributes & VM_OPERAND_COUNT_MASK)) {
            throw std::invalid_argument("operand count: " + line);
        }
        for (const std::string& op : operands)
            PutOperand(w, op, byteMode);
    }
    // Bytes() pads the last byte with zero bits, which leave the XOR unchanged. code[0] is skipped
    // in the XOR and then overwritten with it.
    std::vector<uint8_t> code = w.Bytes();
    uint8_t check = 0;
    for (size_t i = 1; i < code.size(); i++)
        check ^= code[i];
    code[0] = check;
    return code;
}

// Fields are bit-packed back to back with no byte alignment. The order is: number, start (always
// sent), length, then the 7-bit register mask with one value for each set bit from bit 0 up. After
// that come the code's size and bytes when there is code, then the user data's size and bytes. For
// example, mask 0b0000101 sends registers[0] then registers[2].
std::vector<uint8_t> FilterRecordBytes(const FilterRecordFields& f) {
    BitWriter w;
    if (f.flags & FILTER_FLAG_NUMBER) PutFilterNumber(w, f.number);
    PutFilterNumber(w, f.start);
    if (f.flags & FILTER_FLAG_LENGTH) PutFilterNumber(w, f.blockLength);
    if (f.flags & FILTER_FLAG_REGISTERS) {
        w.Put(f.registerMask, 7);
        for (int i = 0; i < 7; i++) {
            if (f.registerMask & (1 << i)) PutFilterNumber(w, f.registers[i]);
        }
    }
    if (!f.code.empty()) {
        PutFilterNumber(w, static_cast<uint32_t>(f.code.size()));
        for (uint8_t b : f.code)
            w.Put(b, 8);
    }
    if (f.flags & FILTER_FLAG_USER_DATA) {
        PutFilterNumber(w, static_cast<uint32_t>(f.userData.size()));
        for (uint8_t b : f.userData)
            w.Put(b, 8);
    }
    return w.Bytes();
}
