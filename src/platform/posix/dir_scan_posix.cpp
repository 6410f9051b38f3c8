// platform/posix/dir_scan_posix.cpp - the search step on Linux: a folder listing filtered by the
// mask's name part, or one lstat when that part holds no wildcard.
//
// The wide mask is used when it is given (Linux answers like an NT system); found names are the
// raw bytes of the folder entry behind the mask's folder part. A name that is not valid UTF-8 gets
// no wide form, so it is opened by its narrow name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dir_scan.h"
#include "platform/paths.h"
#include "platform/posix/native_path.h"
#include "platform/posix/unix_time.h"
#include "platform/text.h"
#include "platform/wildcard.h"

// The handle of a lookup without wildcards: it has found its one entry and finds nothing more.
constexpr intptr_t SINGLE_ENTRY_HANDLE = -2;

static bool IsValidUtf8(const char* text) {
    WideChar wide[PATH_LIMIT];
    char back[NATIVE_PATH_BYTES];
    return AnsiToWide(text, wide, PATH_LIMIT) && WideToUtf8(wide, back, NATIVE_PATH_BYTES) &&
           SameText(back, text) == 0;
}

static void SetTimeFields(FileTime raw, CalendarTime& calendar) {
    if (raw != 0) calendar.FromFileTime(raw);
}

// Fills found from the entry named name (narrow, with the mask's separators). False if it is gone.
static bool FillFound(const char* name, FoundFile& found) {
    char path[NATIVE_PATH_BYTES];
    struct statx info;
    if (!ToNativePath(name, nullptr, path) ||
        statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return false;
    }
    found.nameTooLong = false;
    TextCopyBounded(found.name, name, PATH_LIMIT);
    found.wideName[0] = 0;
    if (!IsPrintableAscii(found.name) && IsValidUtf8(found.name)) AnsiToWide(found.name, found.wideName, PATH_LIMIT);
    found.size = info.stx_size;
    found.attributes = AttributesOfMode(info.stx_mode);
    found.shortName[0] = 0;
    struct timespec stamp;
    stamp.tv_sec = info.stx_mtime.tv_sec;
    stamp.tv_nsec = info.stx_mtime.tv_nsec;
    found.rawModified = TimespecToFileTime(stamp);
    stamp.tv_sec = info.stx_atime.tv_sec;
    stamp.tv_nsec = info.stx_atime.tv_nsec;
    found.rawAccessed = TimespecToFileTime(stamp);
    found.rawCreated = 0;
    if (info.stx_mask & STATX_BTIME) {
        stamp.tv_sec = info.stx_btime.tv_sec;
        stamp.tv_nsec = info.stx_btime.tv_nsec;
        found.rawCreated = TimespecToFileTime(stamp);
    }
    SetTimeFields(found.rawModified, found.modified);
    SetTimeFields(found.rawAccessed, found.accessed);
    SetTimeFields(found.rawCreated, found.created);
    return true;
}

intptr_t SearchStep(intptr_t handle, const char* mask, const WideChar* wideMask, FoundFile& found) {
    if (handle == SINGLE_ENTRY_HANDLE) return NO_SEARCH_HANDLE;
    char narrowMask[PATH_LIMIT];
    if (wideMask != nullptr && wideMask[0] != 0) {
        if (!WideToAnsi(wideMask, narrowMask, PATH_LIMIT)) return NO_SEARCH_HANDLE;
    } else if (!TextCopyBounded(narrowMask, mask, PATH_LIMIT)) {
        return NO_SEARCH_HANDLE;
    }
    const char* pattern = NamePart(narrowMask);
    if (pattern[0] == 0) return NO_SEARCH_HANDLE;
    if (handle == NO_SEARCH_HANDLE && !HasWildcards(pattern, nullptr)) {
        return FillFound(narrowMask, found) ? SINGLE_ENTRY_HANDLE : NO_SEARCH_HANDLE;
    }

    char folder[PATH_LIMIT];
    CopyFolderPart(narrowMask, folder);
    DIR* listing = reinterpret_cast<DIR*>(handle);
    if (handle == NO_SEARCH_HANDLE) {
        char path[NATIVE_PATH_BYTES];
        if (folder[0] == 0) {
            TextCopy(path, ".");
        } else if (!ToNativePath(folder, nullptr, path)) {
            return NO_SEARCH_HANDLE;
        }
        listing = opendir(path);
        if (listing == nullptr) return NO_SEARCH_HANDLE;
    }
    while (struct dirent* entry = readdir(listing)) {
        if (!MatchWildcard(pattern, entry->d_name)) continue;
        char name[PATH_LIMIT];
        TextCopy(name, folder);
        if (!TextAppendBounded(name, entry->d_name, PATH_LIMIT)) {
            found.nameTooLong = true;
            return reinterpret_cast<intptr_t>(listing);
        }
        if (FillFound(name, found)) return reinterpret_cast<intptr_t>(listing);
    }
    // The caller still owns the listing and closes it.
    if (handle == NO_SEARCH_HANDLE) closedir(listing);
    return NO_SEARCH_HANDLE;
}

void CloseSearch(intptr_t handle) {
    if (handle != NO_SEARCH_HANDLE && handle != SINGLE_ENTRY_HANDLE) closedir(reinterpret_cast<DIR*>(handle));
}

// Surrogates move above the rest of the 16-bit range, where the code points they encode sort.
static unsigned CodePointOrder(WideChar unit) {
    return unit >= 0xD800 && unit < 0xE000 ? unit + 0x2000u : unit >= 0xE000 ? unit - 0x800u : unit;
}

int CompareFileNames(const WideChar* a, const WideChar* b) {
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return static_cast<int>(CodePointOrder(*a)) - static_cast<int>(CodePointOrder(*b));
}

bool CanListFolder(const char* name, const WideChar* wideName) {
    char path[NATIVE_PATH_BYTES];
    if (!ToNativePath(name, wideName, path)) return false;
    DIR* listing = opendir(path);
    if (listing == nullptr) return false;
    closedir(listing);
    return true;
}
