// platform/posix/native_path.cpp - narrow/wide name pairs to Linux file names.
#include "platform/posix/native_path.h"

#include "platform/file_system.h"
#include "platform/text.h"

bool ToNativePath(const char* name, const WideChar* wideName, char* out) {
    bool fits;
    if (UseWideName(wideName)) {
        fits = WideToUtf8(wideName, out, NATIVE_PATH_BYTES);
    } else if (name != nullptr) {
        fits = TextCopyBounded(out, name, NATIVE_PATH_BYTES);
    } else {
        fits = false;
    }
    if (!fits || out[0] == 0) return false;
    for (char* p = out; *p != 0; p++) {
        if (*p == '\\') *p = '/';
    }
    return true;
}
