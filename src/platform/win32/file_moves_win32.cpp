// platform/win32/file_moves_win32.cpp - MoveFileA, and MoveFileEx where the target is replaced.
#include <windows.h>

#include "platform/file_moves.h"
#include "platform/file_system.h"

// MoveFileA fails when the target already exists.
bool MoveByName(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool MoveReplacingByName(const char* from, const WideChar* wideFrom, const char* to,
                         const WideChar* wideTo) {
    // The wide call is used only when both names have a usable wide form, so one move never mixes
    // a wide name with an ANSI name.
    if (UseWideName(wideFrom) && UseWideName(wideTo)) {
        return MoveFileExW(reinterpret_cast<LPCWSTR>(wideFrom), reinterpret_cast<LPCWSTR>(wideTo),
                           MOVEFILE_REPLACE_EXISTING) != 0;
    }
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}
