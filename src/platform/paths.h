// platform/paths.h - taking file names and paths apart and putting them together.
//
// Both `\` and `/` separate components. Scans marked character-wise step over the two bytes of a
// multi-byte character together (when the ANSI code page has such characters), so a trail byte is
// never taken for a separator, dot or colon; StripUnsafePrefix scans byte-wise on purpose, so that
// such a byte counts as a separator there and cannot smuggle a parent step through. Results are
// pointers into the argument unless an output buffer (PATH_LIMIT characters) is given.
#pragma once

#include "platform/base.h"

inline bool IsSlash(int c) { return c == '\\' || c == '/'; }
inline bool IsColon(int c) { return c == ':'; }

// The last component: after the last separator, else after a drive prefix (C:file gives file).
const char* NamePart(const char* path);
const WideChar* NamePart(const WideChar* path);
inline char* NamePart(char* path) { return const_cast<char*>(NamePart(static_cast<const char*>(path))); }
inline WideChar* NamePart(WideChar* path) {
    return const_cast<WideChar*>(NamePart(static_cast<const WideChar*>(path)));
}
// The start of the last character; the argument itself if it is empty.
const char* LastCharOf(const char* text);
// The dot that starts the extension of the last component (a leading dot counts), or null.
const char* ExtensionDot(const char* name);
inline char* ExtensionDot(char* name) { return const_cast<char*>(ExtensionDot(static_cast<const char*>(name))); }
// The extension (without dot) equals ext, case-insensitively.
bool HasExtension(const char* name, const char* ext);
// The wide name when it is given and not empty, else the narrow one, holds `*` or `?`.
bool HasWildcards(const char* name, const WideChar* wideName);
// Everything before the last component, trailing separator kept (a\b\c.txt gives a\b\).
void CopyFolderPart(const char* path, char* out);
// Cuts the last component off in place, with its separator unless that is the root separator.
void CutNamePart(char* path);

// The part of an archived path that cannot leave the destination folder: everything up to the
// last parent step is dropped, then drive prefixes, \\server\share prefixes and leading runs of
// separators and dots, until nothing changes; a lone parent step left at the end becomes empty.
// A parent step is ".." or any component of dots and spaces with at least two dots (Windows drops
// trailing dots and spaces from names). Both forms behave alike. The result is copied to out (at
// most PATH_LIMIT - 1 characters) when out is given.
const char* StripUnsafePrefix(const char* path, char* out);
const WideChar* StripUnsafePrefix(const WideChar* path, WideChar* out);

// The last digit of the volume number of a name such as setup.part07.kvo; the first byte of the
// name if it has no digit.
char* VolumeDigitPos(char* name);
// The name of the next volume, in place in a buffer of PATH_LIMIT bytes. Old numbering counts in
// the extension (.kvo, .k00, .k01 ...); new numbering counts the volume number in the name. False,
// with the name unchanged, when the next name would not fit.
bool AdvanceVolumeName(char* name, bool oldNumbering);

// False for an empty name, a `:` after the drive position, a control character or one of ?*<>|".
bool IsCreatableName(const char* name);
// Turns every character that IsCreatableName rejects into `_`; a drive colon stays.
void ReplaceBadNameChars(char* name);
void ForwardToBackSlashes(char* path);
// A letter (as an OEM character, any case) followed by `:`.
bool StartsWithDriveLetter(const char* path);
// The root of path: d:\ for a drive, \\server\share\ for a network share; otherwise empty.
void CopyRootPart(const char* path, char* out);

// A name given in UTF-8 (as kvo's command line gives every name) in the two forms that the file
// functions take: narrow in the ANSI code page and wide, PATH_LIMIT units each. False when it is
// not valid UTF-8, does not fit, or has no narrow form.
bool Utf8ToFileNames(const char* utf8, char* narrow, WideChar* wide);
