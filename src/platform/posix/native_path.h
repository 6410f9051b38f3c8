// platform/posix/native_path.h - the Linux file name of a narrow/wide name pair.
//
// The wide name is taken by the platform rule and converted to UTF-8; `\` becomes `/` here and
// nowhere else, so archive paths keep their separators everywhere above the file system.
#pragma once

#include <cstdint>

#include "platform/base.h"

// Room for PATH_LIMIT UTF-16 units as UTF-8.
constexpr int NATIVE_PATH_BYTES = PATH_LIMIT * 3;

// False when the name is missing or does not fit.
bool ToNativePath(const char* name, const WideChar* wideName, char* out);

// The attribute word of a Linux file mode (see platform/file_system.h).
uint32_t AttributesOfMode(unsigned mode);
