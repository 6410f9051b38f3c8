// platform/wildcard.h - whether an archived name is selected by a file mask.
//
// Case-insensitive, byte by byte, on narrow names. `*` and `?` as usual; a mask dot also matches
// the end of a name (abc. and abc.* select abc), *.* selects every name, *. selects names without
// an extension. The matcher recurses once per `*` trial position; masks and names are bounded by
// PATH_LIMIT.
#pragma once

// True if name matches mask.
bool MatchWildcard(const char* mask, const char* name);
// True if mask selects the archived path: a folder mask selects everything below it, a mask
// without a folder part selects matching names in every folder, a wildcard in the folder part
// spans separators. Names starting with the reserved prefix "__kvo_" are never selected by a
// wildcard or a folder-and-name comparison.
bool MatchPath(const char* mask, const char* path);
