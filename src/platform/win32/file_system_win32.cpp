// platform/win32/file_system_win32.cpp - attributes, times, folders and deletion by name on Windows.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win32/system_file_time.h"

static LPCWSTR AsWide(const WideChar* text) { return reinterpret_cast<LPCWSTR>(text); }

// The wide name wins whenever UseWideName accepts it; with neither name usable the result is
// INVALID_ATTRIBUTES.
uint32_t GetAttributesByName(const char* name, const WideChar* wideName) {
    if (UseWideName(wideName)) return GetFileAttributesW(AsWide(wideName));
    return name != nullptr ? GetFileAttributesA(name) : INVALID_ATTRIBUTES;
}

bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes) {
    if (UseWideName(wideName)) return SetFileAttributesW(AsWide(wideName), attributes) != 0;
    return name != nullptr && SetFileAttributesA(name, attributes) != 0;
}

// FileExists is true for folders too: it only asks whether attributes can be read.
bool FileExists(const char* name, const WideChar* wideName) {
    return GetAttributesByName(name, wideName) != INVALID_ATTRIBUTES;
}

// Attributes are set only on a folder this call made, and a failure there is not reported. A
// missing parent gets its own result, apart from other failures.
int CreateFolder(const char* name, const WideChar* wideName, uint32_t attributes) {
    BOOL made;
    if (UseWideName(wideName)) {
        made = CreateDirectoryW(AsWide(wideName), nullptr);
    } else {
        made = name != nullptr && CreateDirectoryA(name, nullptr);
    }
    if (made) {
        SetAttributesByName(name, wideName, attributes);
        return FOLDER_CREATED;
    }
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FOLDER_PARENT_MISSING : FOLDER_FAILED;
}

void SetTimesByName(const char* name, const CalendarTime* modified, const CalendarTime* created,
                    const CalendarTime* accessed) {
    // Off the NT family the times are left alone.
    if (NtPlatformMajor() == 0) return;
    // Times are set by the narrow name only, as the attribute calls here get no wide name.
    uint32_t attributes = GetAttributesByName(name, nullptr);
    // A read-only file or folder cannot be opened for writing its times.
    bool wasReadOnly = attributes != INVALID_ATTRIBUTES && (attributes & ATTRIBUTE_READONLY) != 0;
    // The read-only bit is cleared so the open for writing can succeed; the old attributes are put
    // back at the end even when the open failed.
    if (wasReadOnly) SetAttributesByName(name, nullptr, 0);
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file.
    HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        FILETIME modifiedTime = IsTimePresent(modified) ? ToSystem(modified->ToFileTime()) : FILETIME();
        FILETIME createdTime = IsTimePresent(created) ? ToSystem(created->ToFileTime()) : FILETIME();
        FILETIME accessedTime = IsTimePresent(accessed) ? ToSystem(accessed->ToFileTime()) : FILETIME();
        // A time that is absent is passed as null, which SetFileTime leaves unchanged.
        SetFileTime(handle, IsTimePresent(created) ? &createdTime : nullptr,
                    IsTimePresent(accessed) ? &accessedTime : nullptr,
                    IsTimePresent(modified) ? &modifiedTime : nullptr);
        CloseHandle(handle);
    }
    if (wasReadOnly) SetAttributesByName(name, nullptr, attributes);
}

bool DeleteByName(const char* name, const WideChar* wideName) {
    if (UseWideName(wideName)) return DeleteFileW(AsWide(wideName)) != 0;
    return name != nullptr && DeleteFileA(name) != 0;
}

// When the full path cannot be found or does not fit in PATH_LIMIT, out gets the name as given;
// when out is the name itself nothing is copied.
void FullPathOf(const char* name, char* out) {
    char full[PATH_LIMIT];
    char* filePart;
    DWORD length = GetFullPathNameA(name, PATH_LIMIT, full, &filePart);
    if (length != 0 && length < static_cast<DWORD>(PATH_LIMIT)) {
        TextCopy(out, full);
    } else if (out != name) {
        TextCopyBounded(out, name, PATH_LIMIT);
    }
}

// The facts of what a link names, through a handle that the system opens on the link's target.
static bool ReadTargetFacts(const char* name, const WideChar* wideName, FileFacts& facts) {
    // Backup semantics let a folder be opened; no access right is needed to read its information.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The open names no access right, so the sharing modes keep it from clashing with other users
    // of the file.
    HANDLE file = UseWideName(wideName)
                      ? CreateFileW(AsWide(wideName), 0, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                      : CreateFileA(name, 0, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool read = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!read) return false;
    facts.attributes = info.dwFileAttributes;
    facts.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    facts.modified = FromSystem(info.ftLastWriteTime);
    return true;
}

bool ReadFileFacts(const char* name, const WideChar* wideName, FileFacts& facts) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    BOOL found;
    if (UseWideName(wideName)) {
        found = GetFileAttributesExW(AsWide(wideName), GetFileExInfoStandard, &data);
    } else {
        found = name != nullptr && GetFileAttributesExA(name, GetFileExInfoStandard, &data);
    }
    if (!found) return false;
    facts.attributes = data.dwFileAttributes;
    facts.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    facts.modified = FromSystem(data.ftLastWriteTime);
    facts.isLink = (data.dwFileAttributes & ATTRIBUTE_REPARSE_POINT) != 0;
    // For a reparse point the attributes, size and write time are replaced by its target's; when
    // the target cannot be read the whole call fails.
    if (facts.isLink && !ReadTargetFacts(name, wideName, facts)) return false;
    facts.isFolder = (facts.attributes & ATTRIBUTE_DIRECTORY) != 0;
    // A folder reports size 0 whatever the system said.
    if (facts.isFolder) facts.size = 0;
    facts.isPlain = true;
    // Windows keeps no Unix mode, so 0 is recorded.
    facts.unixMode = 0;
    return true;
}
