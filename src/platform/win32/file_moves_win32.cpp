// platform/win32/file_moves_win32.cpp - MoveFileA.
#include <windows.h>

#include "platform/file_moves.h"

bool MoveByName(const char* from, const char* to) { return MoveFileA(from, to) != 0; }
