// platform/file_system.cpp - the platform rule and the folder-path walk, the same on every system.
#include "platform/file_system.h"

#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text.h"

// The wide name is used only on the NT family (non-zero major version) and only when it has at
// least one unit. An empty wide name falls back to the narrow one.
bool UseWideName(const WideChar* wideName) {
    return NtPlatformMajor() != 0 && wideName != nullptr && wideName[0] != 0;
}

void CreateFolderPath(const char* path, const WideChar* widePath, bool skipLast) {
    // Both separators count: the system accepts either, and paths put together on Linux use `/`.
    if (widePath != nullptr && widePath[0] != 0) {
        WideChar widePrefix[PATH_LIMIT];
        char narrowPrefix[PATH_LIMIT];
        size_t i = 0;
        // Each separator after the first unit closes a prefix, so for "a/b/c" the folders "a" and
        // "a/b" are made in turn. A leading separator never yields an empty name.
        for (; i < static_cast<size_t>(PATH_LIMIT - 1) && widePath[i] != 0; i++) {
            if (IsSlash(widePath[i]) && i > 0) {
                WideCopyN(widePrefix, widePath, i);
                widePrefix[i] = 0;
                WideToAnsi(widePrefix, narrowPrefix, PATH_LIMIT);
                CreateFolder(narrowPrefix, widePrefix, 0);
            }
        }
        // The whole path is made only when it does not end in a separator. A trailing separator
        // has already made that folder in the loop.
        if (!skipLast && i > 0 && !IsSlash(widePath[i - 1])) {
            WideCopyBounded(widePrefix, widePath, PATH_LIMIT);
            WideToAnsi(widePrefix, narrowPrefix, PATH_LIMIT);
            CreateFolder(narrowPrefix, widePrefix, 0);
        }
        return;
    }
    char prefix[PATH_LIMIT];
    // The walk steps over whole characters, so a trail byte equal to a backslash is not taken as a
    // separator.
    for (const char* p = path; *p != 0 && p - path < PATH_LIMIT - 1; p = NextCharPos(p)) {
        if (IsSlash(*p) && p > path) {
            size_t length = static_cast<size_t>(p - path);
            CopyBytes(prefix, path, length);
            prefix[length] = 0;
            CreateFolder(prefix, nullptr, 0);
        }
    }
    if (!skipLast && path[0] != 0 && !IsSlash(*LastCharOf(path))) {
        TextCopyBounded(prefix, path, PATH_LIMIT);
        CreateFolder(prefix, nullptr, 0);
    }
}
