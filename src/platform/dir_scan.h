// platform/dir_scan.h - listing the entries that match a mask, and looking up one file.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/file_times.h"

// One entry of a scan or a lookup.
struct FoundFile {
    // The folder part of the mask followed by the entry's name, in the ANSI code page.
    char name[PATH_LIMIT];
    // The same in UTF-16; empty when the name is plain printable ASCII, so callers use the narrow one.
    WideChar wideName[PATH_LIMIT];
    uint64_t size;
    uint32_t attributes;
    bool isFolder;
    CalendarTime modified;
    CalendarTime created;
    CalendarTime accessed;
    // The alternate 8.3 name, empty if the system has none.
    char shortName[PATH_LIMIT];
    // The times as the system reported them (UTC); 0 when the system has none.
    FileTime rawCreated;
    FileTime rawAccessed;
    FileTime rawModified;
    // The folder part and the entry's name together do not fit PATH_LIMIT: no name is given, and
    // nothing else is filled.
    bool nameTooLong;
};

// Used once: SetMask, then Next until it returns false. Never yields `.` or `..`.
class DirScanner {
public:
    DirScanner();
    ~DirScanner();
    DirScanner(const DirScanner&) = delete;
    DirScanner& operator=(const DirScanner&) = delete;

    // A wide mask set first is kept; otherwise it is made from the narrow one.
    void SetWideMask(const WideChar* wideMaskText);
    void SetMask(const char* maskText);
    bool Next(FoundFile& found);
    // Entries Next passed over because their full name does not fit PATH_LIMIT: a caller that
    // must not miss an entry (an archiver storing a folder) fails on them.
    int SkippedLongNames() const { return skippedLongNames; }

private:
    char mask[PATH_LIMIT];
    WideChar wideMask[PATH_LIMIT];
    bool firstCall = true;
    int skippedLongNames = 0;
    intptr_t findHandle;
};

// True if the single named file or folder exists; fills found. A name with `*` or `?` is never
// looked up.
bool FindOneFile(const char* name, const WideChar* wideName, FoundFile& found);

// The search step of both: with handle NO_SEARCH_HANDLE a new search starts. Returns the search
// handle, or NO_SEARCH_HANDLE when nothing (more) was found; fills everything but isFolder, or only
// nameTooLong.
constexpr intptr_t NO_SEARCH_HANDLE = -1;
intptr_t SearchStep(intptr_t handle, const char* mask, const WideChar* wideMask, FoundFile& found);
void CloseSearch(intptr_t handle);

// Orders two names as the system's own form of them sorts: by UTF-16 units on Windows, by code
// points (the byte order of UTF-8) on Linux. Negative, zero or positive.
int CompareFileNames(const WideChar* a, const WideChar* b);

// True when the folder's entries can be listed (it exists, is a folder and may be read): a scan
// that finds nothing does not tell an empty folder from one that cannot be read.
bool CanListFolder(const char* name, const WideChar* wideName);
