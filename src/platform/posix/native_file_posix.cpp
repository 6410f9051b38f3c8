// platform/posix/native_file_posix.cpp - DiskFile's handle operations on Linux descriptors.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_file.h"
#include "platform/posix/native_path.h"
#include "platform/posix/unix_time.h"

// Sharing modes have no counterpart on Linux; writeSharing is accepted and has no effect.
intptr_t NativeOpen(const char* name, const WideChar* wideName, bool forWrite,
                    bool /*writeSharing*/) {
    char path[NATIVE_PATH_BYTES];
    if (!ToNativePath(name, wideName, path)) return NO_FILE_HANDLE;
    // A file opened for writing is never reached through a symbolic link in its last component.
    int flags = forWrite ? O_RDWR | O_NOFOLLOW : O_RDONLY;
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return NO_FILE_HANDLE;
    // Windows opens no folders here; neither do we.
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return NO_FILE_HANDLE;
    }
    return fd;
}

intptr_t NativeCreate(const char* name, const WideChar* wideName, bool mustBeNew) {
    char path[NATIVE_PATH_BYTES];
    if (!ToNativePath(name, wideName, path)) return NO_FILE_HANDLE;
    // O_NOFOLLOW: a symbolic link planted where an output file goes is not followed out of the
    // destination; the create fails instead.
    int fd;
    do {
        fd = open(path, O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? NO_FILE_HANDLE : fd;
}

bool NativeClose(intptr_t handle) {
    if (handle == NO_FILE_HANDLE) return false;
    // Linux releases the descriptor even when close reports EINTR; it must not be closed again.
    return close(static_cast<int>(handle)) == 0 || errno == EINTR;
}

int NativeRead(intptr_t handle, void* buffer, int count) {
    if (handle == NO_FILE_HANDLE || count < 0) return -1;
    ssize_t got;
    do {
        got = read(static_cast<int>(handle), buffer, static_cast<size_t>(count));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int>(got);
}

bool NativeWrite(intptr_t handle, const void* buffer, int count, int* written) {
    *written = 0;
    if (handle == NO_FILE_HANDLE) return false;
    // write may store less than asked; like WriteFile, this call either stores everything or fails.
    const char* data = static_cast<const char*>(buffer);
    while (*written < count) {
        ssize_t put =
            write(static_cast<int>(handle), data + *written, static_cast<size_t>(count - *written));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        *written += static_cast<int>(put);
    }
    return true;
}

bool NativeSeek(intptr_t handle, int64_t offset, SeekOrigin origin, int64_t* position) {
    if (handle == NO_FILE_HANDLE) return false;
    int whence = origin == SeekOrigin::BEGIN     ? SEEK_SET
                 : origin == SeekOrigin::CURRENT ? SEEK_CUR
                                                 : SEEK_END;
    off_t result = lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence);
    if (result < 0) return false;
    *position = static_cast<int64_t>(result);
    return true;
}

bool NativeCutHere(intptr_t handle) {
    if (handle == NO_FILE_HANDLE) return false;
    off_t position = lseek(static_cast<int>(handle), 0, SEEK_CUR);
    return position >= 0 && ftruncate(static_cast<int>(handle), position) == 0;
}

// Linux keeps no settable creation time; only the access and modification times are set.
bool NativeSetTimes(intptr_t handle, const FileTime* /*created*/, const FileTime* accessed,
                    const FileTime* modified) {
    if (handle == NO_FILE_HANDLE) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    if (accessed != nullptr) times[0] = FileTimeToTimespec(*accessed);
    if (modified != nullptr) times[1] = FileTimeToTimespec(*modified);
    return futimens(static_cast<int>(handle), times) == 0;
}

// The attribute word becomes permission bits by name (SetAttributesByName), which refuses links.
bool NativeSetModifiedAndAttributes(intptr_t, const FileTime*, uint32_t) {
    return false;
}

bool NativeIsCharDeviceOrPipe(intptr_t handle) {
    struct stat info;
    if (fstat(static_cast<int>(handle), &info) != 0) return false;
    return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}
