// cli/commands/add_command.cpp - `kvo a`: stores or packs files and folders into a new archive or
// setup program.
//
// The archive is written under a temporary name beside the target and renamed over it only when
// complete, so a failed run never leaves a half archive nor destroys the one it was to replace.
// A setup program is the installer module with the archive appended.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/message_block.h"
#include "cli/commands/passwords.h"
#include "cli/commands/program_path.h"
#include "crypt/key_setup.h"
#include "crypt/wipe.h"
#include "extract/comment_reader.h"
#include "extract/error_report.h"
#include "pack/archive_inputs.h"
#include "pack/archive_writer.h"
#include "pack/sfx_module.h"
#include "platform/disk_file.h"
#include "platform/text.h"
#include "ui/message_catalog.h"
#include "ui/user_interface.h"

namespace fs = std::filesystem;

namespace {

int Fail(ExitCode code, const std::string& message) {
    fprintf(stderr, "kvo: %s\n", message.c_str());
    return static_cast<int>(code);
}

bool ReadWholeFile(const std::string& name, std::string& out) {
    std::ifstream in(fs::u8path(name), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Utf8Name(const std::u16string& name) {
    std::vector<char> shown(name.size() * 3 + 1);
    WideToUtf8(name.c_str(), shown.data(), static_cast<int>(shown.size()));
    return shown.data();
}

// Keeps the password of the run and wipes it when the run ends, whichever way.
struct PasswordHolder {
    char text[PASSWORD_BYTES] = {};
    ~PasswordHolder() { WipeSecret(text, sizeof text); }
};

// The module named with --sfx=, or the one in the folder of the running kvo, or the one in the
// data folder of an installed kvo (bin/../share/zovexsfx/).
fs::path SfxModulePath(const CliRequest& request) {
    if (!request.sfxModule.empty()) return fs::u8path(request.sfxModule);
    const fs::path program = RunningProgramPath();
    if (program.empty()) return fs::path(SFX_MODULE_NAME);
    const fs::path beside = program.parent_path() / SFX_MODULE_NAME;
    const fs::path installed =
        program.parent_path().parent_path() / "share" / "zovexsfx" / SFX_MODULE_NAME;
    std::error_code code;
    if (!fs::exists(beside, code) && fs::exists(installed, code)) return installed;
    return beside;
}

}  // namespace

int RunAdd(const CliRequest& request) {
    std::error_code code;
    const fs::path target = fs::u8path(request.archive);
    if (fs::exists(target, code) && !request.assumeYes)
        return Fail(ExitCode::CreateFailed, request.archive + " exists; give -y to replace it");

    std::string comment;
    if (!request.commentFile.empty()) {
        if (!ReadWholeFile(request.commentFile, comment))
            return Fail(ExitCode::OpenFailed,
                        "cannot read the comment file " + request.commentFile);
        if (comment.size() > SUB_DATA_MEMORY_LIMIT)
            return Fail(ExitCode::NonFatal, "the comment file is larger than 16 MiB");
    }

    std::string error;
    std::vector<uint8_t> messageBlock;
    if (!request.langFile.empty() && !ReadMessageBlockFile(request.langFile, messageBlock, error))
        return Fail(ExitCode::OpenFailed, error);

    PasswordHolder password;
    if (request.passwordOption) {
        const bool ok = request.password.empty()
                            ? AskNewPassword(password.text, error)
                            : PasswordToAnsi(request.password, password.text, error);
        if (!ok) return Fail(ExitCode::Fatal, error);
    }

    std::vector<InputEntry> entries;
    std::vector<std::string> warnings;
    if (!CollectInputs(request.files, entries, error, warnings))
        return Fail(ExitCode::OpenFailed, error);
    for (const std::string& warning : warnings)
        fprintf(stderr, "kvo: %s\n", warning.c_str());

    const fs::path temporary = fs::u8path(request.archive + ".kvotmp");
    std::string narrow;
    std::u16string wide;
    if (!PathToPlatformNames(temporary, narrow, wide))
        return Fail(ExitCode::CreateFailed, "archive name too long: " + request.archive);
    DiskFile archive;
    if (!archive.Create(narrow.c_str(), wide.c_str()))
        return Fail(ExitCode::CreateFailed, "cannot create " + temporary.u8string());

    if (request.sfx) {
        if (!WriteSfxModule(archive, SfxModulePath(request), error))
            return Fail(ExitCode::OpenFailed, error);
        // The message block stands between the module and the archive, where the module looks
        // for it and where both searches can still reach.
        if (!messageBlock.empty()) {
            const int64_t blockAt = archive.Tell();
            if (blockAt + static_cast<int64_t>(messageBlock.size()) > SFX_LAST_OFFSET ||
                blockAt > MESSAGE_MARKER_LAST_OFFSET)
                return Fail(ExitCode::Fatal,
                            "the module and the message block together are too "
                            "long for the archive or the block to be found");
            archive.Write(messageBlock.data(), static_cast<int>(messageBlock.size()));
        }
    }
    PackSettings settings;
    settings.level = request.method;
    settings.solid = request.solid && request.method > 0;
    if (request.ppm == PpmOption::Off) settings.ppm = PpmChoice::OFF;
    if (request.ppm == PpmOption::Force) {
        settings.ppm = PpmChoice::FORCE;
        settings.ppmParams = {request.ppmOrder, static_cast<uint32_t>(request.ppmMemoryMiB)};
    }
    settings.filter = request.filter;
    ArchiveWriter writer(archive);
    EncryptionSettings encryption;
    encryption.password = password.text;
    encryption.headers = request.encryptHeaders;
    writer.Begin(settings.solid ? ARC_IS_SOLID : 0, encryption);
    if (!comment.empty() && !writer.AddComment(comment))
        return Fail(ExitCode::NonFatal, "comment: " + writer.LastError());
    for (const InputEntry& entry : entries) {
        const std::string shown = Utf8Name(entry.info.name);
        if (entry.info.isFolder) {
            if (!writer.AddFolder(entry.info))
                return Fail(ExitCode::NonFatal, shown + ": " + writer.LastError());
            continue;
        }
        std::string sourceNarrow;
        std::u16string sourceWide;
        DiskFile source;
        if (!PathToPlatformNames(entry.path, sourceNarrow, sourceWide) ||
            !source.Open(sourceNarrow.c_str(), sourceWide.c_str()))
            return Fail(ExitCode::OpenFailed, "cannot open " + entry.path.u8string());
        ShowMessage("Adding %s", shown.c_str());
        if (!writer.AddFile(entry.info, source, settings))
            return Fail(ExitCode::NonFatal, entry.path.u8string() + ": " + writer.LastError());
    }
    writer.Finish();
    if (!archive.Close()) return Fail(ExitCode::Fatal, "cannot close " + temporary.u8string());

    fs::rename(temporary, target, code);
    if (code) {
        fs::remove(temporary, code);
        return Fail(ExitCode::CreateFailed, "cannot create " + request.archive);
    }
    ShowMessage("Done: %d entries", static_cast<int>(entries.size()));
    return static_cast<int>(ExitCode::Done);
}
