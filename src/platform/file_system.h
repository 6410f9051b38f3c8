// platform/file_system.h - operations on files and folders by name: attributes, times, folders.
//
// Every name-taking function follows the platform rule: the wide name when NtPlatformMajor() is
// non-zero and a non-empty wide name is given, otherwise the narrow name; a failed wide call is
// not repeated with the narrow name. Nothing here reports to the user.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/file_times.h"

// The attribute word of a file, with the values of the Windows attribute bits. On Linux a file
// without a write bit reads as read-only, a folder as a folder, a symbolic link as a reparse point.
constexpr uint32_t ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t ATTRIBUTE_SYSTEM = 0x04;
constexpr uint32_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t INVALID_ATTRIBUTES = 0xFFFFFFFF;

// The platform rule: whether the wide name is the one to use.
bool UseWideName(const WideChar* wideName);

// Results of CreateFolder.
constexpr int FOLDER_CREATED = 0;
constexpr int FOLDER_FAILED = 1;  // includes a folder that exists already
constexpr int FOLDER_PARENT_MISSING = 2;

// Creates one folder and gives it the attribute word.
int CreateFolder(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates every folder along path (either separator), from the root down. With skipLast the last
// component is left alone (it is the file about to be made). Failures are silent.
void CreateFolderPath(const char* path, const WideChar* widePath, bool skipLast);
// Sets the present times (given, year not 0) of a file or folder that is not open; a read-only
// one keeps its attributes.
void SetTimesByName(const char* name, const CalendarTime* modified, const CalendarTime* created,
                    const CalendarTime* accessed);
bool FileExists(const char* name, const WideChar* wideName);
uint32_t GetAttributesByName(const char* name, const WideChar* wideName);
bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes);
inline bool ClearAttributes(const char* name, const WideChar* wideName) {
    return SetAttributesByName(name, wideName, 0);
}
inline bool IsFolderAttr(uint32_t attributes) {
    return attributes != INVALID_ATTRIBUTES && (attributes & ATTRIBUTE_DIRECTORY) != 0;
}
// The full path of name into out (PATH_LIMIT bytes), or name itself if it cannot be completed.
void FullPathOf(const char* name, char* out);
bool DeleteByName(const char* name, const WideChar* wideName);

// What a file or folder is, with a symbolic link followed to what it names.
struct FileFacts {
    uint64_t size = 0;        // bytes of a file; 0 for a folder
    uint32_t attributes = 0;  // the attribute word
    uint32_t unixMode = 0;    // type and permission bits where the system has them, else 0
    FileTime modified = 0;    // UTC
    bool isFolder = false;
    bool isPlain = false;  // a file or a folder, not a device, pipe or socket
    bool isLink = false;   // the name itself is a symbolic link or another reparse point
};
// False when the name, or what its link names, does not exist or cannot be asked about.
bool ReadFileFacts(const char* name, const WideChar* wideName, FileFacts& facts);
