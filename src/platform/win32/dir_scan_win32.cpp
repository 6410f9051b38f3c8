// platform/win32/dir_scan_win32.cpp - the search step on FindFirstFile/FindNextFile, wide on the NT
// family and ANSI elsewhere.
#include <windows.h>

#include "platform/dir_scan.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win32/system_file_time.h"

template <typename FindData>
static void FillCommon(const FindData& data, FoundFile& found) {
    // The size is put together from its high and low 32-bit halves; the raw times are kept beside
    // their local calendar forms.
    found.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    found.attributes = data.dwFileAttributes;
    found.rawCreated = FromSystem(data.ftCreationTime);
    found.rawAccessed = FromSystem(data.ftLastAccessTime);
    found.rawModified = FromSystem(data.ftLastWriteTime);
    found.modified.FromFileTime(found.rawModified);
    found.created.FromFileTime(found.rawCreated);
    found.accessed.FromFileTime(found.rawAccessed);
}

// Call with NO_SEARCH_HANDLE to open a search on the mask and with the returned handle to step it;
// NO_SEARCH_HANDLE comes back when nothing more is found or the system call fails.
intptr_t SearchStep(intptr_t handle, const char* mask, const WideChar* wideMask, FoundFile& found) {
    HANDLE search = reinterpret_cast<HANDLE>(handle);
    // On the NT family the search goes through the wide API, taking the wide mask when given and
    // converting the narrow one otherwise.
    if (NtPlatformMajor() != 0) {
        WideChar wideText[PATH_LIMIT];
        if (wideMask != nullptr && wideMask[0] != 0) {
            WideCopyBounded(wideText, wideMask, PATH_LIMIT);
        } else {
            AnsiToWide(mask, wideText, PATH_LIMIT);
        }
        WIN32_FIND_DATAW data;
        if (handle == NO_SEARCH_HANDLE) {
            search = FindFirstFileW(reinterpret_cast<LPCWSTR>(wideText), &data);
            if (search == INVALID_HANDLE_VALUE) return NO_SEARCH_HANDLE;
        } else if (!FindNextFileW(search, &data)) {
            return NO_SEARCH_HANDLE;
        }
        // The found name overwrites the name part of the mask copy, so the result keeps the mask's
        // folder: "C:\dir\*.txt" and "a.txt" give "C:\dir\a.txt".
        WideChar* namePart = NamePart(wideText);
        found.nameTooLong = !WideCopyBounded(namePart, reinterpret_cast<const WideChar*>(data.cFileName),
                                             static_cast<size_t>(PATH_LIMIT - (namePart - wideText)));
        // A name that does not fit leaves found's names as they were, but the handle still comes
        // back so the search can go on past it.
        if (found.nameTooLong) return reinterpret_cast<intptr_t>(search);
        WideCopy(found.wideName, wideText);
        WideToAnsi(found.wideName, found.name, PATH_LIMIT);
        WideToAnsi(reinterpret_cast<const WideChar*>(data.cAlternateFileName), found.shortName, PATH_LIMIT);
        FillCommon(data, found);
        // The wide name is cleared when it is plain printable ASCII, so the narrow name is the one
        // used for it.
        if (IsPrintableAscii(found.wideName)) found.wideName[0] = 0;
    } else {
        char narrowText[PATH_LIMIT];
        if (mask != nullptr && mask[0] != 0) {
            TextCopyBounded(narrowText, mask, PATH_LIMIT);
        } else {
            // Off the NT family the narrow mask is preferred and a wide one is converted to ANSI.
            WideToAnsi(EmptyIfNull(wideMask), narrowText, PATH_LIMIT);
        }
        WIN32_FIND_DATAA data;
        if (handle == NO_SEARCH_HANDLE) {
            search = FindFirstFileA(narrowText, &data);
            if (search == INVALID_HANDLE_VALUE) return NO_SEARCH_HANDLE;
        } else if (!FindNextFileA(search, &data)) {
            return NO_SEARCH_HANDLE;
        }
        char* namePart = NamePart(narrowText);
        found.nameTooLong =
            !TextCopyBounded(namePart, data.cFileName, static_cast<size_t>(PATH_LIMIT - (namePart - narrowText)));
        if (found.nameTooLong) return reinterpret_cast<intptr_t>(search);
        TextCopy(found.name, narrowText);
        AnsiToWide(found.name, found.wideName, PATH_LIMIT);
        // The short name is copied as the system gives it, bounded by PATH_LIMIT.
        TextCopyBounded(found.shortName, data.cAlternateFileName, PATH_LIMIT);
        FillCommon(data, found);
        if (IsPrintableAscii(found.name)) found.wideName[0] = 0;
    }
    return reinterpret_cast<intptr_t>(search);
}

void CloseSearch(intptr_t handle) {
    // A handle that never opened a search is not closed.
    if (handle != NO_SEARCH_HANDLE) FindClose(reinterpret_cast<HANDLE>(handle));
}

// CompareFileNames orders by code unit, case counting: it returns the difference at the first
// unequal unit, so "ab" against "ac" gives 'b' - 'c' = -1, and 0 for equal names.
int CompareFileNames(const WideChar* a, const WideChar* b) {
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// CanListFolder asks for the first entry of "folder\*" and closes the search at once, reading no
// entries.
bool CanListFolder(const char* name, const WideChar* wideName) {
    HANDLE search;
    if (UseWideName(wideName)) {
        WideChar mask[PATH_LIMIT + 2];
        if (!WideCopyBounded(mask, wideName, PATH_LIMIT)) return false;
        WideAppend(mask, u"\\*");
        WIN32_FIND_DATAW data;
        search = FindFirstFileW(reinterpret_cast<LPCWSTR>(mask), &data);
    } else {
        char mask[PATH_LIMIT + 2];
        if (name == nullptr || !TextCopyBounded(mask, name, PATH_LIMIT)) return false;
        TextAppend(mask, "\\*");
        WIN32_FIND_DATAA data;
        search = FindFirstFileA(mask, &data);
    }
    // An empty folder has at least "." and ".."; only a folder without them finds nothing.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    // The search only proved that the folder can be read; it is closed at once.
    FindClose(search);
    return true;
}
