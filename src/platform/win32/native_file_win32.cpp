// platform/win32/native_file_win32.cpp - DiskFile's handle operations on Windows handles.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/native_file.h"

static HANDLE AsHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The wide name wins when usable, the narrow one is next, and with neither the result is
// INVALID_HANDLE_VALUE as an integer.
static intptr_t OpenByRule(const char* name, const WideChar* wideName, DWORD access, DWORD sharing,
                           DWORD disposition, DWORD flags) {
    HANDLE opened;
    if (UseWideName(wideName)) {
        opened = CreateFileW(reinterpret_cast<LPCWSTR>(wideName), access, sharing, nullptr,
                             disposition, flags, nullptr);
    } else if (name != nullptr) {
        opened = CreateFileA(name, access, sharing, nullptr, disposition, flags, nullptr);
    } else {
        opened = INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<intptr_t>(opened);
}

// Read access is always asked for; writeSharing lets other openers write to the file while it is
// open.
intptr_t NativeOpen(const char* name, const WideChar* wideName, bool forWrite, bool writeSharing) {
    DWORD access = GENERIC_READ | (forWrite ? GENERIC_WRITE : 0);
    DWORD sharing = FILE_SHARE_READ | (writeSharing ? FILE_SHARE_WRITE : 0);
    return OpenByRule(name, wideName, access, sharing, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

// With mustBeNew the create fails if the file exists; otherwise an existing file is cut to zero.
intptr_t NativeCreate(const char* name, const WideChar* wideName, bool mustBeNew) {
    return OpenByRule(name, wideName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      mustBeNew ? CREATE_NEW : CREATE_ALWAYS, 0);
}

bool NativeClose(intptr_t handle) {
    return CloseHandle(AsHandle(handle)) != 0;
}

// Returns -1 for a failure or a negative count, and 0 at the end of the file.
int NativeRead(intptr_t handle, void* buffer, int count) {
    DWORD got = 0;
    if (count < 0 || !ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &got, nullptr))
        return -1;
    return static_cast<int>(got);
}

// written is filled in even on failure; the result is true only when every byte went out.
bool NativeWrite(intptr_t handle, const void* buffer, int count, int* written) {
    DWORD put = 0;
    BOOL done = WriteFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &put, nullptr);
    *written = static_cast<int>(put);
    return done && put == static_cast<DWORD>(count);
}

bool NativeSeek(intptr_t handle, int64_t offset, SeekOrigin origin, int64_t* position) {
    DWORD method = origin == SeekOrigin::BEGIN     ? FILE_BEGIN
                   : origin == SeekOrigin::CURRENT ? FILE_CURRENT
                                                   : FILE_END;
    // The high half goes by pointer, and SetFilePointer leaves the high half of the new position
    // there.
    LONG high = static_cast<LONG>(offset >> 32);
    // A low half of 0xFFFFFFFF is a valid position; only the error code tells a failure apart.
    SetLastError(NO_ERROR);
    DWORD low =
        SetFilePointer(AsHandle(handle), static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    *position = static_cast<int64_t>(static_cast<uint64_t>(static_cast<DWORD>(high)) << 32 | low);
    return true;
}

// The file ends at the current position, so the caller seeks there first.
bool NativeCutHere(intptr_t handle) {
    return SetEndOfFile(AsHandle(handle)) != 0;
}

// ToSystem splits the 64-bit count into FILETIME's low and high words.
static FILETIME ToSystem(FileTime value) {
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(value);
    result.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return result;
}

bool NativeSetTimes(intptr_t handle, const FileTime* created, const FileTime* accessed,
                    const FileTime* modified) {
    FILETIME createdTime = created != nullptr ? ToSystem(*created) : FILETIME();
    FILETIME accessedTime = accessed != nullptr ? ToSystem(*accessed) : FILETIME();
    FILETIME modifiedTime = modified != nullptr ? ToSystem(*modified) : FILETIME();
    // A null time pointer is passed on as null, and that time stays as it was.
    return SetFileTime(AsHandle(handle), created != nullptr ? &createdTime : nullptr,
                       accessed != nullptr ? &accessedTime : nullptr,
                       modified != nullptr ? &modifiedTime : nullptr) != 0;
}

namespace {

// FILE_BASIC_INFO and SetFileInformationByHandle as the SDK declares them for Windows Vista and
// later; the module is built for older targets, whose headers leave them out.
struct BasicInfo {
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    DWORD fileAttributes;
};
// Four 8-byte times and a DWORD, padded to 8-byte alignment, give the 40 bytes the system checks.
static_assert(sizeof(BasicInfo) == 40, "FILE_BASIC_INFO is 40 bytes");
// Class 0 of FILE_INFO_BY_HANDLE_CLASS is FileBasicInfo.
constexpr int FILE_BASIC_INFO_CLASS = 0;
using SetFileInformationByHandleFn = BOOL(WINAPI*)(HANDLE file, int infoClass, void* info,
                                                   DWORD bytes);

// Looked up once: null before Windows Vista, where the attributes are set by name.
SetFileInformationByHandleFn SetInformationByHandle() {
    // lookedUp keeps a missing function from being looked up again on each call.
    static bool lookedUp;
    static SetFileInformationByHandleFn function;
    if (!lookedUp) {
        lookedUp = true;
        // kernel32 is mapped into every process before the program starts; no search is involved.
        function = reinterpret_cast<SetFileInformationByHandleFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
    }
    return function;
}

}  // namespace

// Returns false when the function is missing or the call fails.
bool NativeSetModifiedAndAttributes(intptr_t handle, const FileTime* modified,
                                    uint32_t attributes) {
    SetFileInformationByHandleFn setInformation = SetInformationByHandle();
    if (setInformation == nullptr) return false;
    // Creation, access and change times stay 0 and are not touched.
    BasicInfo info = {};  // times of 0 stay unchanged
    if (modified != nullptr) info.lastWriteTime.QuadPart = static_cast<LONGLONG>(*modified);
    // As SetFileAttributes does: 0 would mean "unchanged" here, and NORMAL beside other bits is
    // ignored.
    info.fileAttributes = attributes | FILE_ATTRIBUTE_NORMAL;
    return setInformation(AsHandle(handle), FILE_BASIC_INFO_CLASS, &info, sizeof(info)) != 0;
}

// Console-like devices and pipes are told apart from disk files by their file type.
bool NativeIsCharDeviceOrPipe(intptr_t handle) {
    DWORD type = GetFileType(AsHandle(handle));
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}
