// platform/unix_mode.h - permission bits of entries that were archived on Unix.
#pragma once

#include <cstdint>

#include "platform/base.h"

// Gives a file the read, write and execute bits of a Unix mode word (set-id and sticky bits are
// not restored). Windows has no such bits: there the attribute word alone applies, and this does
// nothing.
void ApplyUnixMode(const char* name, const WideChar* wideName, uint32_t mode);
// True where files carry Unix permission bits: there kvo records them for the entries it makes.
bool SystemHasUnixModes();
