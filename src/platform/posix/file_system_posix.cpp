// platform/posix/file_system_posix.cpp - attributes, times, folders and deletion by name on Linux.
//
// Attribute words map to mode bits: read-only is the absence of every write bit, a folder is a
// folder, a symbolic link reads as a reparse point and is never changed through. Other attribute
// bits have no Linux counterpart and are ignored when set.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/posix/native_path.h"
#include "platform/posix/unix_time.h"
#include "platform/text.h"

uint32_t GetAttributesByName(const char* name, const WideChar* wideName) {
    char path[NATIVE_PATH_BYTES];
    struct stat info;
    if (!ToNativePath(name, wideName, path) || lstat(path, &info) != 0) return INVALID_ATTRIBUTES;
    return AttributesOfMode(info.st_mode);
}

bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes) {
    char path[NATIVE_PATH_BYTES];
    struct stat info;
    if (!ToNativePath(name, wideName, path) || lstat(path, &info) != 0) return false;
    // chmod would act on the target of a link, which may lie anywhere.
    if (S_ISLNK(info.st_mode)) return false;
    mode_t mode = info.st_mode & 07777;
    if (attributes & ATTRIBUTE_READONLY) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        mode |= S_IWUSR;
    }
    return mode == (info.st_mode & 07777) || chmod(path, mode) == 0;
}

bool FileExists(const char* name, const WideChar* wideName) {
    return GetAttributesByName(name, wideName) != INVALID_ATTRIBUTES;
}

int CreateFolder(const char* name, const WideChar* wideName, uint32_t attributes) {
    char path[NATIVE_PATH_BYTES];
    if (!ToNativePath(name, wideName, path)) return FOLDER_FAILED;
    if (mkdir(path, 0777) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FOLDER_PARENT_MISSING : FOLDER_FAILED;
    }
    SetAttributesByName(name, wideName, attributes);
    return FOLDER_CREATED;
}

// The owner of a file may set its times whatever its write bits, so read-only needs no detour;
// a symbolic link gets its own times, never its target's.
void SetTimesByName(const char* name, const CalendarTime* modified, const CalendarTime* /*created*/,
                    const CalendarTime* accessed) {
    char path[NATIVE_PATH_BYTES];
    if (!ToNativePath(name, nullptr, path)) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    if (IsTimePresent(accessed)) times[0] = FileTimeToTimespec(accessed->ToFileTime());
    if (IsTimePresent(modified)) times[1] = FileTimeToTimespec(modified->ToFileTime());
    utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
}

bool DeleteByName(const char* name, const WideChar* wideName) {
    char path[NATIVE_PATH_BYTES];
    return ToNativePath(name, wideName, path) && unlink(path) == 0;
}

// Removes "." components and resolves ".." against what precedes it, in place; path is absolute.
static void NormalizeAbsolute(char* path) {
    char* out = path;  // always ends without a slash, except for the root
    const char* in = path;
    while (*in != 0) {
        while (*in == '/') in++;
        if (*in == 0) break;
        const char* end = in;
        while (*end != 0 && *end != '/') end++;
        size_t length = static_cast<size_t>(end - in);
        if (length == 1 && in[0] == '.') {
            // nothing
        } else if (length == 2 && in[0] == '.' && in[1] == '.') {
            while (out > path && *(out - 1) != '/') out--;
            if (out > path) out--;
        } else {
            *out++ = '/';
            MoveBytes(out, in, length);
            out += length;
        }
        in = end;
    }
    if (out == path) *out++ = '/';
    *out = 0;
}

void FullPathOf(const char* name, char* out) {
    char path[NATIVE_PATH_BYTES];
    char full[NATIVE_PATH_BYTES * 2];
    bool made = ToNativePath(name, nullptr, path);
    if (made && path[0] != '/') {
        made = getcwd(full, sizeof(full)) != nullptr && TextAppendBounded(full, "/", sizeof(full)) &&
               TextAppendBounded(full, path, sizeof(full));
    } else if (made) {
        TextCopy(full, path);
    }
    if (made) {
        NormalizeAbsolute(full);
        made = TextLength(full) < static_cast<size_t>(PATH_LIMIT);
    }
    if (made) {
        TextCopy(out, full);
    } else if (out != name) {
        TextCopyBounded(out, name, PATH_LIMIT);
    }
}

bool ReadFileFacts(const char* name, const WideChar* wideName, FileFacts& facts) {
    char path[NATIVE_PATH_BYTES];
    struct stat info;
    if (!ToNativePath(name, wideName, path) || lstat(path, &info) != 0) return false;
    facts.isLink = S_ISLNK(info.st_mode);
    if (facts.isLink && stat(path, &info) != 0) return false;
    facts.isFolder = S_ISDIR(info.st_mode);
    facts.isPlain = facts.isFolder || S_ISREG(info.st_mode);
    facts.size = facts.isFolder ? 0 : static_cast<uint64_t>(info.st_size);
    facts.attributes = AttributesOfMode(info.st_mode);
    facts.unixMode = info.st_mode;
    facts.modified = TimespecToFileTime(info.st_mtim);
    return true;
}
