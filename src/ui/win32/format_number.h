// ui/win32/format_number.h - numbers with the user's thousands separator, as prompts show sizes.
#pragma once

#include <cstdint>

// Bytes FormatNumber writes at most, terminator included.
constexpr int FORMATTED_NUMBER_BYTES = 20;

// value in decimal with groups of three digits separated by the first character of the user's
// thousands separator (read once per run), into out (at least FORMATTED_NUMBER_BYTES bytes).
void FormatNumber(uint32_t value, char* out);
