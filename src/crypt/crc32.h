// crypt/crc32.h - the one CRC-32 routine of the system (reflected polynomial 0xEDB88320).
//
// The routine neither presets nor complements: every caller starts the register at 0xFFFFFFFF and
// complements it when it compares or prints the value, so the complemented result is the standard
// CRC-32 of ISO 3309 / ITU-T V.42. The tables are process-wide and built on first use.
#pragma once

#include <cstddef>
#include <cstdint>

// Register value a caller starts with.
constexpr uint32_t CRC32_INIT = 0xFFFFFFFFu;

// Runs `size` bytes through the register `reg` and returns the new register. Takes the
// carry-less multiplication where the processor has it (asked on the first call only).
uint32_t Crc32Update(uint32_t reg, const void* data, size_t size);

// The two ways Crc32Update may take, for tests and benchmarks: tests call each directly, so that
// the tables are checked on processors with the instructions too.
uint32_t Crc32UpdateWithTables(uint32_t reg, const void* data, size_t size);
// True when the processor has the carry-less multiplication (and SSE2, which carries it).
bool CpuHasCarrylessMultiply();
// Only when CpuHasCarrylessMultiply().
uint32_t Crc32UpdateWithCarrylessMultiply(uint32_t reg, const void* data, size_t size);
