// extract/output_file.h - creating output files with the replace policy, and freeing short names.
#pragma once

#include <cstdint>

#include "interaction/user_interface.h"
#include "platform/base.h"
#include "platform/disk_file.h"

// Makes the name free and creates the file (with `file`), or only deletes what blocks the name
// (without one: a folder is about to be made there). An existing name is first checked for being
// only the short alias of another file; otherwise the user is asked to replace, keep or rename
// (name and wideName are changed on rename; wideName then becomes empty). A name that would pass
// through a symbolic link or another reparse point is refused. *replace answers without asking
// and takes the prompt's "to all" answers. *rejected is set when the existing file was kept. A
// cancel ends the run with exit code 255.
bool CreateOutputFile(DiskFile* file, char* name, WideChar* wideName, int64_t size,
                      uint32_t dosTime, ReplacePolicy* replace, bool* rejected);

// If name is taken only as the 8.3 alias of a file with another long name, gives that file a new
// alias so that name becomes free. True if it did.
bool FreeShortName(const char* name, const WideChar* wideName);
