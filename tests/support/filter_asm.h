// support/filter_asm.h - builds filter program code and filter records for tests, from the
// format's rules and independent of the decoder.
//
// AssembleFilter turns a readable program into code bytes, check byte included. One command per
// line or between semicolons: a mnemonic with ".b" for byte mode, then 0..2 operands:
//   r0..r7          a register
//   42, 0x2A, -3    an immediate (a 32-bit number, or 8 bits in byte mode)
//   [r1], [r1+8]    memory at a register, or at a register plus a number
//   [0x3C020]       memory at a number
//   @5              a jump target: command 5 (sent in the absolute form, 256 + 5)
// A plain number as a jump operand is sent as it is, so tests can exercise the relative forms.
// ".data 1, 2, 3" as the first line sends static data. Numbers go out in their shortest form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bit_writer.h"

// The machine's variable-length number, in its shortest form.
void PutFilterNumber(BitWriter& w, uint32_t value);

// Program code: the check byte (the XOR of the other bytes), the static-data bit and data, the
// commands. Throws std::invalid_argument on a line it cannot read.
std::vector<uint8_t> AssembleFilter(const std::string& source);

// The fields of one filter record; a field is sent when its flag is set in `flags` (and the code
// when it is not empty).
struct FilterRecordFields {
    int flags = 0;  // FILTER_FLAG_* bits; the size code is added by the framing
    uint32_t number = 0;
    uint32_t start = 0;
    uint32_t blockLength = 0;
    uint8_t registerMask = 0;
    uint32_t registers[7] = {};
    std::vector<uint8_t> code;  // for a record that defines a new filter
    std::vector<uint8_t> userData;
};

// The record's bytes, without the flags byte and the size.
std::vector<uint8_t> FilterRecordBytes(const FilterRecordFields& fields);
