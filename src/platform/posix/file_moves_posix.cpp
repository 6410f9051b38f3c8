// platform/posix/file_moves_posix.cpp - rename(2) on the native forms of the names.
#include <cstdio>

#include "platform/file_moves.h"
#include "platform/posix/native_path.h"

bool MoveByName(const char* from, const char* to) {
    char fromPath[NATIVE_PATH_BYTES];
    char toPath[NATIVE_PATH_BYTES];
    if (!ToNativePath(from, nullptr, fromPath) || !ToNativePath(to, nullptr, toPath)) return false;
    return rename(fromPath, toPath) == 0;
}
