// platform/posix/unix_mode_posix.cpp - restores permission bits with chmod, never through a link.
#include <sys/stat.h>

#include "platform/posix/native_path.h"
#include "platform/unix_mode.h"

void ApplyUnixMode(const char* name, const WideChar* wideName, uint32_t mode) {
    char path[NATIVE_PATH_BYTES];
    struct stat info;
    if (!ToNativePath(name, wideName, path) || lstat(path, &info) != 0 || S_ISLNK(info.st_mode)) return;
    chmod(path, static_cast<mode_t>(mode & 0777));
}

bool SystemHasUnixModes() {
    return true;
}
