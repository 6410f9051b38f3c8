// driver/shortcuts.cpp - shell shortcuts made by the "Shortcut" command after extraction.
#include "driver/shortcuts.h"

#include <windows.h>

#include <shlobj.h>

#include "driver/script/command_rules.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/win32/com_ids.h"
#include "ui/win32/com_ref.h"

namespace {

// The shell-link object saves its file name as UTF-16 in a buffer of this many units.
constexpr int LINK_PATH_UNITS = MAX_PATH;

// The existence test handed to SplitShortcutTarget; it asks with the narrow name only.
bool NameExistsOnDisk(const char* name) {
    return FileExists(name, nullptr);
}

// An empty script argument becomes null, so CreateShortcut treats that property as absent.
const char* OrNull(const char* text) {
    return text[0] != '\0' ? text : nullptr;
}

bool SaveShellLink(const char* target, const char* linkPath, const char* description,
                   const char* parameters, const char* iconFile) {
    ComRef<IShellLinkA> link;
    if (FAILED(CoCreateInstance(com_ids::SHELL_LINK, nullptr, CLSCTX_INPROC_SERVER,
                                com_ids::SHELL_LINK_A, link.ReceiveVoid())))
        return false;
    link->SetPath(target);
    link->SetDescription(description != nullptr ? description : "");
    if (iconFile != nullptr) link->SetIconLocation(iconFile, 0);
    if (parameters != nullptr) link->SetArguments(parameters);
    char workingFolder[PATH_LIMIT];
    // The working folder is the target after CutNamePart; when that leaves nothing, the link gets
    // no working folder.
    TextCopyBounded(workingFolder, target, PATH_LIMIT);
    CutNamePart(workingFolder);
    if (workingFolder[0] != '\0') link->SetWorkingDirectory(workingFolder);

    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(com_ids::PERSIST_FILE, file.ReceiveVoid()))) return false;
    WCHAR wideLinkPath[LINK_PATH_UNITS];
    // With length -1 the terminator is converted too, and the call returns 0 when the text with
    // its terminator needs more than MAX_PATH units.
    if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideLinkPath, LINK_PATH_UNITS) == 0)
        return false;  // longer than the shell takes
    return SUCCEEDED(file->Save(wideLinkPath, TRUE));
}

}  // namespace

void CreateShortcutFromArguments(ScriptArguments arguments) {
    // Static: the module runs on one thread, and script-line buffers are large.
    static char target[SCRIPT_LINE_LIMIT];
    static char parameters[SCRIPT_LINE_LIMIT];
    // Only the first character of the kind argument chooses the shell folder.
    const int folderId = ShortcutFolderId(arguments[0][0]);
    SplitShortcutTarget(arguments[1], NameExistsOnDisk, target, parameters);
    char fullTarget[PATH_LIMIT];
    TextCopyBounded(fullTarget, target, PATH_LIMIT);
    FullPathOf(fullTarget, fullTarget);

    char shellFolder[PATH_LIMIT];
    if (!SpecialFolderPath(folderId, shellFolder)) return;
    char linkPath[PATH_LIMIT];
    char linkFolder[PATH_LIMIT];
    // Argument 2 is the subfolder and argument 4 the shortcut name; ShortcutPath yields the link
    // file and the folder holding it, and false means no shortcut is made.
    if (!ShortcutPath(shellFolder, arguments[2], arguments[4], fullTarget, linkPath, linkFolder))
        return;
    // The folders of the link path are made first so that Save can write the file there.
    CreateFolderPath(linkPath, nullptr, true);
    CreateShortcut(fullTarget, linkPath, OrNull(arguments[3]), OrNull(parameters),
                   OrNull(arguments[5]));
    // The holding folder is announced to the shell so an open view of it shows the change; this
    // runs even when saving failed.
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, linkFolder, nullptr);
}

bool CreateShortcut(const char* target, const char* linkPath, const char* description,
                    const char* parameters, const char* iconFile) {
    // OLE is undone only when this call succeeded, S_FALSE included, which keeps the calls
    // balanced.
    const HRESULT ole = OleInitialize(nullptr);
    const bool saved = SaveShellLink(target, linkPath, description, parameters, iconFile);
    if (SUCCEEDED(ole)) OleUninitialize();
    return saved;
}

bool SpecialFolderPath(int folderId, char* out) {
    static_assert(MAX_PATH <= PATH_LIMIT, "a shell path must fit a path buffer");
    out[0] = '\0';
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &items)) || items == nullptr)
        return false;
    const bool found = SHGetPathFromIDListA(items, out) != FALSE;
    IMalloc* allocator = nullptr;
    // The ID list belongs to the caller and goes back through the shell's allocator.
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(items);
        allocator->Release();
    }
    // A shell folder with no file-system path leaves out empty and gives false.
    return found && out[0] != '\0';
}
