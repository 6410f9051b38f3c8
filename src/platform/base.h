// platform/base.h - sizes, integer types and assertions that every layer of the engine uses.
//
// Two kinds of checks are kept apart: a check on input (archive bytes, names, sizes) is always on
// and takes the error path of the layer; KVO_ASSERT guards an internal invariant only and is
// compiled out when NDEBUG is defined (the shipped module), kept in the host and fuzz builds.
#pragma once

#include <cstddef>
#include <cstdint>

// Length of every path and name buffer, terminator included (bytes for narrow text, UTF-16 units
// for wide text).
constexpr int PATH_LIMIT = 1024;

// One UTF-16 unit. On Windows it has the size and layout of wchar_t; the win32 backend casts.
using WideChar = char16_t;

#ifdef NDEBUG
#define KVO_ASSERT(cond) ((void)0)
#else
#define KVO_ASSERT(cond) ((cond) ? (void)0 : KvoAssertFailed(#cond, __FILE__, __LINE__))
#endif

// Prints the failed condition and aborts; only reached through KVO_ASSERT.
[[noreturn]] void KvoAssertFailed(const char* condition, const char* file, int line);
