// extract/output_file.cpp - the replace prompt's answers applied to an output name.
#include "extract/output_file.h"

#include "interaction/error_report.h"
#include "interaction/user_interface.h"
#include "platform/dir_scan.h"
#include "platform/file_moves.h"
#include "platform/file_system.h"
#include "platform/link_guard.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

constexpr int INTERIM_NAME_STEP = 123;
constexpr int INTERIM_NAME_LIMIT = 10000;

const WideChar* WideOrNull(const WideChar* wideName) {
    return wideName != nullptr && wideName[0] != 0 ? wideName : nullptr;
}

// Replaces the last component of path by component, within PATH_LIMIT bytes.
void ReplaceNamePart(char* path, const char* component) {
    char* namePart = NamePart(path);
    size_t room = static_cast<size_t>(PATH_LIMIT) - static_cast<size_t>(namePart - path);
    TextCopyBounded(namePart, component, room);
}

}  // namespace

bool FreeShortName(const char* name, const WideChar* wideName) {
    FoundFile found;
    if (!FindOneFile(name, WideOrNull(wideName), found)) return false;
    if (found.name[0] == 0 || found.shortName[0] == 0) return false;
    const char* longPart = NamePart(found.name);
    if (CompareNoCase(longPart, found.shortName) == 0) return false;
    if (CompareNoCase(NamePart(name), found.shortName) != 0) return false;

    char interim[PATH_LIMIT];
    bool interimFree = false;
    for (int k = 0; k < INTERIM_NAME_LIMIT; k += INTERIM_NAME_STEP) {
        char component[32];
        FormatText(component, "rtmp%d", k);
        TextCopyBounded(interim, name, sizeof(interim));
        ReplaceNamePart(interim, component);
        if (!FileExists(interim, nullptr)) {
            interimFree = true;
            break;
        }
    }
    if (!interimFree) return false;

    char existing[PATH_LIMIT];
    TextCopyBounded(existing, name, sizeof(existing));
    ReplaceNamePart(existing, longPart);
    if (!MoveByName(existing, interim)) return false;
    DiskFile placeholder;
    bool placeholderMade = false;
    if (!FileExists(name, nullptr)) placeholderMade = placeholder.Create(name, nullptr);
    MoveByName(interim, existing);
    if (placeholderMade) {
        placeholder.Close();
        placeholder.CloseAndDelete();
    }
    return true;
}

bool CreateOutputFile(DiskFile* file, char* name, WideChar* wideName, int64_t size,
                      uint32_t dosTime, ReplacePolicy* replace, bool* rejected) {
    *rejected = false;
    // A name that nothing has yet is created at once, exclusively: asking first whether it exists
    // costs about as much as creating the file (under Wine a failed look-up searches the folder;
    // 200 small files took half as long again with it, 2026-12-13). Anything under the name (a
    // file, a folder, a link, a short name of another file) makes the create fail, and the name
    // goes through the checks below.
    if (file != nullptr && !FoldersCrossLink(name, WideOrNull(wideName)) &&
        file->Create(name, WideOrNull(wideName), true))
        return true;
    bool shortAliasTried = false;
    for (;;) {
        // No write may pass through a link in the destination, whatever name the entry or the
        // user's rename asks for. The walk also tells whether the name exists.
        uint32_t attributes;
        if (PathCrossesLink(name, WideOrNull(wideName), &attributes)) return false;
        if (attributes == INVALID_ATTRIBUTES) break;
        if (!shortAliasTried) {
            shortAliasTried = true;
            if (FreeShortName(name, wideName)) continue;
        }
        // The whole name: the prompt shows it and clears the attributes of that very file on "Y".
        // Only a rename brings back a shorter one (the rename field holds at most 79 bytes).
        char answerName[PATH_LIMIT];
        TextCopyBounded(answerName, name, sizeof answerName);
        ReplaceAnswer answer = ReplaceAnswer::Cancel;
        AskReplace(replace, &answer, answerName, WideOrNull(wideName), static_cast<uint32_t>(size),
                   dosTime);
        if (answer == ReplaceAnswer::Yes) break;
        if (answer == ReplaceAnswer::No) {
            *rejected = true;
            return false;
        }
        if (answer == ReplaceAnswer::Cancel) Terminate(ExitCode::Cancelled);
        // Rename: a bare name keeps the folders of the old one; a path replaces it whole. Either
        // way the new name passes the same checks as an archived one.
        char renamed[PATH_LIMIT];
        StripUnsafePrefix(answerName, renamed);
        if (NamePart(renamed) == renamed) {
            ReplaceNamePart(name, renamed);
        } else {
            TextCopy(name, renamed);
        }
        if (wideName != nullptr) wideName[0] = 0;
    }
    if (file != nullptr && file->Create(name, WideOrNull(wideName))) return true;
    ClearAttributes(name, WideOrNull(wideName));
    CreateFolderPath(name, WideOrNull(wideName), true);
    if (file != nullptr) return file->Create(name, WideOrNull(wideName));
    return DeleteByName(name, WideOrNull(wideName));
}
