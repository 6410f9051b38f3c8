// platform/posix/file_moves_posix.cpp - rename(2) on the native forms of the names.
#include <cstdio>

#include "platform/file_moves.h"
#include "platform/posix/native_path.h"

// rename(2) replaces the target either way.
bool MoveByName(const char* from, const char* to) {
    return MoveReplacingByName(from, nullptr, to, nullptr);
}

bool MoveReplacingByName(const char* from, const WideChar* wideFrom, const char* to,
                         const WideChar* wideTo) {
    char fromPath[NATIVE_PATH_BYTES];
    char toPath[NATIVE_PATH_BYTES];
    if (!ToNativePath(from, wideFrom, fromPath) || !ToNativePath(to, wideTo, toPath)) return false;
    return rename(fromPath, toPath) == 0;
}
