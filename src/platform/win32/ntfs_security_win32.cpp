// platform/win32/ntfs_security_win32.cpp - SetFileSecurity, token privileges and SetFileTime.
#include <windows.h>

#include "platform/ntfs_security.h"
#include "platform/system.h"

namespace {

// The outcome of the first privilege request, shared by every later call.
bool privilegesTried = false;
bool securityPrivilegeHeld = false;

LPCWSTR AsWide(const WideChar* text) { return reinterpret_cast<LPCWSTR>(text); }

// True only if the privilege was really granted (AdjustTokenPrivileges succeeds for a partial
// grant and says so through the last error).
bool EnablePrivilege(HANDLE token, const char* privilegeName) {
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The privilege's LUID is looked up on the local system.
    if (!LookupPrivilegeValueA(nullptr, privilegeName, &privileges.Privileges[0].Luid)) return false;
    return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
           GetLastError() == ERROR_SUCCESS;
}

FILETIME ToSystem(FileTime value) {
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(value);
    result.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return result;
}

}  // namespace

// NTFS data is handled only on the NT family.
bool NtfsDataSupported() { return NtPlatformMajor() != 0; }

bool EnableSecurityPrivileges() {
    // Only the first call asks the token; later calls return the stored answer, which stays false
    // when the token could not be opened.
    if (privilegesTried) return securityPrivilegeHeld;
    privilegesTried = true;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
    securityPrivilegeHeld = EnablePrivilege(token, "SeSecurityPrivilege");
    // The restore privilege is asked for too, but only the security privilege decides the result.
    EnablePrivilege(token, "SeRestorePrivilege");
    CloseHandle(token);
    return securityPrivilegeHeld;
}

// The audit list is written only on request, since setting it needs the security privilege.
bool SetSecurityByName(const char* name, const WideChar* wideName, const uint8_t* descriptor,
                       bool includeAuditList) {
    SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                DACL_SECURITY_INFORMATION;
    if (includeAuditList) what |= SACL_SECURITY_INFORMATION;
    auto* security = const_cast<PSECURITY_DESCRIPTOR>(static_cast<const void*>(descriptor));
    // A non-empty wide name is used, otherwise the narrow one.
    if (wideName != nullptr && wideName[0] != 0) return SetFileSecurityW(AsWide(wideName), what, security) != 0;
    return SetFileSecurityA(name, what, security) != 0;
}

bool RestoreRawTimes(const char* name, const WideChar* wideName, FileTime created, FileTime accessed,
                     FileTime modified) {
    HANDLE file;
    DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The wide name is used only on the NT family, and the narrow name otherwise.
    if (wideName != nullptr && wideName[0] != 0 && NtPlatformMajor() != 0) {
        file = CreateFileW(AsWide(wideName), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    } else {
        file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME c = ToSystem(created), a = ToSystem(accessed), m = ToSystem(modified);
    // All three times are written in one call, and the result is that call's success.
    bool done = SetFileTime(file, &c, &a, &m) != 0;
    CloseHandle(file);
    return done;
}
