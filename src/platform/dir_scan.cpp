// platform/dir_scan.cpp - DirScanner and FindOneFile over the backend's search step.
#include "platform/dir_scan.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

// The search handle starts as NO_SEARCH_HANDLE and both masks start empty, so Next returns false
// until SetMask has been called.
DirScanner::DirScanner() : findHandle(NO_SEARCH_HANDLE) {
    mask[0] = 0;
    wideMask[0] = 0;
}

DirScanner::~DirScanner() {
    if (findHandle != NO_SEARCH_HANDLE) CloseSearch(findHandle);
}

void DirScanner::SetWideMask(const WideChar* wideMaskText) { WideCopyBounded(wideMask, wideMaskText, PATH_LIMIT); }

void DirScanner::SetMask(const char* maskText) {
    TextCopyBounded(mask, maskText, PATH_LIMIT);
    // The wide mask is made from the narrow one only when SetWideMask has not already filled it.
    // Clearing firstCall makes the next Next start a fresh search.
    if (wideMask[0] == 0) AnsiToWide(mask, wideMask, PATH_LIMIT);
    firstCall = true;
}

// True only when the last name component is exactly "." or "..". Names such as ".a" or "..x" are
// yielded.
static bool IsDotEntry(const char* name) {
    const char* part = NamePart(name);
    return part[0] == '.' && (part[1] == 0 || (part[1] == '.' && part[2] == 0));
}

bool DirScanner::Next(FoundFile& found) {
    if (mask[0] == 0) return false;
    for (;;) {
        // After the end the search stays ended: the step is never run again without a handle.
        if (!firstCall && findHandle == NO_SEARCH_HANDLE) return false;
        // The first call starts a search with NO_SEARCH_HANDLE and keeps the handle it returns.
        // Later calls continue through the stored handle.
        intptr_t next = SearchStep(firstCall ? NO_SEARCH_HANDLE : findHandle, mask, wideMask, found);
        if (firstCall) {
            findHandle = next;
            firstCall = false;
        }
        if (next == NO_SEARCH_HANDLE) {
            if (findHandle != NO_SEARCH_HANDLE) CloseSearch(findHandle);
            findHandle = NO_SEARCH_HANDLE;
            return false;
        }
        // An entry whose full name did not fit is counted and passed over before the folder and
        // dot checks, since nothing else in it was filled.
        if (found.nameTooLong) {
            skippedLongNames++;
            continue;
        }
        found.isFolder = IsFolderAttr(found.attributes);
        if (!IsDotEntry(found.name)) return true;
    }
}

bool FindOneFile(const char* name, const WideChar* wideName, FoundFile& found) {
    if (HasWildcards(name, wideName)) return false;
    // A null narrow or wide name becomes an empty string, so SearchStep always gets strings. The
    // handle is closed at once because only the first match is wanted.
    intptr_t handle = SearchStep(NO_SEARCH_HANDLE, name != nullptr ? name : "", EmptyIfNull(wideName), found);
    if (handle == NO_SEARCH_HANDLE) return false;
    CloseSearch(handle);
    if (found.nameTooLong) return false;
    found.isFolder = IsFolderAttr(found.attributes);
    return true;
}
