// platform/file_moves.h - renaming a file by name.
#pragma once

// Moves (renames) a file within one file system; narrow names in the ANSI code page.
bool MoveByName(const char* from, const char* to);
