// platform/file_moves.h - renaming a file by name.
#pragma once

#include "platform/base.h"

// Moves (renames) a file within one file system; narrow names in the ANSI code page.
bool MoveByName(const char* from, const char* to);
// Renames a file, replacing one that has the new name already; the wide names are used by the
// platform rule.
bool MoveReplacingByName(const char* from, const WideChar* wideFrom, const char* to,
                         const WideChar* wideTo);
