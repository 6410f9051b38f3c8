// platform/link_guard.h - keeps writes from passing through links in an output path.
#pragma once

#include "platform/base.h"

// True if an existing component of the path (the last one included) is a symbolic link or
// another reparse point. Extraction refuses such names, so that a link planted in the destination,
// or made there by an earlier entry, cannot send a file or folder elsewhere.
bool PathCrossesLink(const char* name, const WideChar* wideName);
