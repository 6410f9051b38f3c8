// platform/link_guard.h - keeps writes from passing through links in an output path.
#pragma once

#include <cstdint>

#include "platform/base.h"

// True if an existing component of the path (the last one included) is a symbolic link or
// another reparse point. Extraction refuses such names, so that a link planted in the destination,
// or made there by an earlier entry, cannot send a file or folder elsewhere.
bool PathCrossesLink(const char* name, const WideChar* wideName);

// True if an existing folder of the path (the last component left out) is a symbolic link or
// another reparse point.
bool FoldersCrossLink(const char* name, const WideChar* wideName);

// PathCrossesLink that also gives, in *attributes, what GetAttributesByName gives for the whole
// name (INVALID_ATTRIBUTES when it or a folder above it is missing): the walk has looked the name
// up already, and a lookup of a missing name costs a search of its folder.
bool PathCrossesLink(const char* name, const WideChar* wideName, uint32_t* attributes);
