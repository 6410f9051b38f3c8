// platform/posix/native_path.cpp - narrow/wide name pairs to Linux file names.
#include "platform/posix/native_path.h"

#include <sys/stat.h>

#include "platform/file_system.h"
#include "platform/text.h"

bool ToNativePath(const char* name, const WideChar* wideName, char* out) {
    bool fits;
    // The wide form wins when UseWideName accepts it and is written as UTF-8; otherwise the narrow
    // bytes are copied unchanged.
    if (UseWideName(wideName)) {
        fits = WideToUtf8(wideName, out, NATIVE_PATH_BYTES);
    } else if (name != nullptr) {
        fits = TextCopyBounded(out, name, NATIVE_PATH_BYTES);
    } else {
        fits = false;
    }
    // An empty result counts as a missing name, just like one too long for NATIVE_PATH_BYTES.
    if (!fits || out[0] == 0) return false;
    for (char* p = out; *p != 0; p++) {
        if (*p == '\\') *p = '/';
    }
    return true;
}

uint32_t AttributesOfMode(unsigned mode) {
    uint32_t attributes;
    if (S_ISLNK(mode)) {
        attributes = ATTRIBUTE_REPARSE_POINT;
    } else if (S_ISDIR(mode)) {
        attributes = ATTRIBUTE_DIRECTORY;
    } else {
        attributes = ATTRIBUTE_ARCHIVE;
    }
    // Read-only means no write bit for anyone: mode 0444 gives archive plus read-only, 0644 just
    // archive; a link never gets it.
    if (!S_ISLNK(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= ATTRIBUTE_READONLY;
    return attributes;
}
