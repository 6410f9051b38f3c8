// cli/commands/add_command.cpp - `kvo a`: stores or packs files and folders into a new archive or
// setup program.
//
// The archive is written under a temporary name beside the target and renamed over it only when
// complete, so a failed run never leaves a half archive nor destroys the one it was to replace.
// A setup program is the installer module with the archive appended. A set of volumes is written
// the same way, every volume under its own temporary name, and renamed only when all are done.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/input_file.h"
#include "cli/commands/message_block.h"
#include "cli/commands/passwords.h"
#include "cli/commands/program_path.h"
#include "crypt/crc32.h"
#include "crypt/key_setup.h"
#include "crypt/wipe.h"
#include "extract/comment_reader.h"
#include "interaction/error_report.h"
#include "interaction/user_interface.h"
#include "pack/archive_inputs.h"
#include "pack/archive_writer.h"
#include "pack/parallel_packer.h"
#include "pack/sfx_module.h"
#include "platform/disk_file.h"
#include "platform/file_moves.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/console/console_ui.h"
#include "ui/message_catalog.h"

namespace fs = std::filesystem;

namespace {

// How often the progress line is fed while the next entry is still being packed.
constexpr int PROGRESS_POLL_MS = 100;

int Fail(ExitCode code, const std::string& message) {
    PrintErrorLine(("kvo: " + message).c_str());
    return static_cast<int>(code);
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

// A failed Add: the next volume could not be made, or the entry could not be written.
int FailWriting(const ArchiveWriter& writer, const std::string& volumeError,
                const std::string& what) {
    if (!volumeError.empty()) return Fail(ExitCode::CreateFailed, volumeError);
    return Fail(ExitCode::NonFatal, what + ": " + writer.LastError());
}

// The name of the first volume: the archive's own with the old numbering, with ".part1" before
// its extension with the new one (kept when it is there already). A name without extension gets
// that of an archive or setup program.
std::string FirstVolumeName(const std::string& archive, bool sfx, bool oldNumbering) {
    const fs::path path = fs::u8path(archive);
    const std::string extension = path.extension().u8string();
    const std::string withoutExtension = archive.substr(0, archive.size() - extension.size());
    const std::string finalExtension =
        extension.empty() || extension == "." ? (sfx ? ".exe" : ".kvo") : extension;
    if (oldNumbering) return withoutExtension + finalExtension;
    const std::string stem = path.stem().u8string();
    const size_t part = stem.rfind(".part");
    const bool numbered = part != std::string::npos && part + 5 < stem.size() &&
                          stem.find_first_not_of("0123456789", part + 5) == std::string::npos;
    return withoutExtension + (numbered ? "" : ".part1") + finalExtension;
}

// A name of kvo's command line (UTF-8) in the forms the platform's file functions take.
struct PlatformName {
    std::string shown;
    char narrow[PATH_LIMIT];
    WideChar wide[PATH_LIMIT];

    bool Take(const std::string& name) {
        shown = name;
        return Utf8ToFileNames(name.c_str(), narrow, wide);
    }
};

// The files of the archive being written, under temporary names until Commit renames them to
// their targets; whatever is not committed is removed.
class OutputFiles {
public:
    OutputFiles(std::string firstTarget, bool oldNames)
        : nextTarget(std::move(firstTarget)), oldNumbering(oldNames) {}
    ~OutputFiles() {
        files.clear();
        for (const Output& output : outputs)
            DeleteByName(output.temporary.narrow, output.temporary.wide);
    }

    // Creates the next file of the set (closing the one before); null after a message in `error`.
    DiskFile* Next(std::string& error) {
        if (!files.empty() && !files.back()->Close()) {
            error = "cannot close " + outputs.back().temporary.shown;
            return nullptr;
        }
        if (nextTarget.empty()) {
            error = "the volume after " + outputs.back().target.shown + " has no name";
            return nullptr;
        }
        Output output;
        auto file = std::make_unique<DiskFile>();
        if (!output.target.Take(nextTarget) || !output.temporary.Take(nextTarget + ".kvotmp")) {
            error = "archive name too long: " + nextTarget;
            return nullptr;
        }
        if (!file->Create(output.temporary.narrow, output.temporary.wide)) {
            error = "cannot create " + output.temporary.shown;
            return nullptr;
        }
        outputs.push_back(output);
        files.push_back(std::move(file));
        char name[PATH_LIMIT];
        TextCopyBounded(name, nextTarget.c_str(), PATH_LIMIT);
        nextTarget = nextTarget.size() < PATH_LIMIT && AdvanceVolumeName(name, oldNumbering)
                         ? std::string(name)
                         : std::string();
        return files.back().get();
    }

    // Closes the last file and renames every file to its target.
    bool Commit(std::string& error) {
        if (!files.back()->Close()) {
            error = "cannot close " + outputs.back().temporary.shown;
            return false;
        }
        for (const Output& output : outputs) {
            if (!MoveReplacingByName(output.temporary.narrow, output.temporary.wide,
                                     output.target.narrow, output.target.wide)) {
                error = "cannot create " + output.target.shown;
                return false;
            }
        }
        committed = outputs.size();
        outputs.clear();
        return true;
    }

    size_t Committed() const { return committed; }

private:
    struct Output {
        PlatformName target;
        PlatformName temporary;
    };
    std::vector<Output> outputs;
    std::vector<std::unique_ptr<DiskFile>> files;
    std::string nextTarget;
    bool oldNumbering;
    size_t committed = 0;
};

// Opens a file to add; false when it cannot be opened.
bool OpenSource(const InputEntry& entry, DiskFile& source) {
    return source.Open(entry.source.name.c_str(), entry.source.wideName.c_str());
}

}  // namespace

int RunAdd(const CliRequest& request) {
    const bool volumes = request.volumeBytes != 0;
    const std::string firstName =
        volumes ? FirstVolumeName(request.archive, request.sfx, request.oldVolumeNames)
                : request.archive;
    PlatformName first;
    if (first.Take(firstName) && FileExists(first.narrow, first.wide) && !request.assumeYes)
        return Fail(ExitCode::CreateFailed, firstName + " exists; give -y to replace it");

    std::string comment;
    if (!request.commentFile.empty()) {
        if (ReadInputFile(request.commentFile, comment) != InputRead::Ok)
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
        PrintErrorLine(("kvo: " + warning).c_str());

    OutputFiles outputs(firstName, request.oldVolumeNames);
    DiskFile* firstFile = outputs.Next(error);
    if (firstFile == nullptr) return Fail(ExitCode::CreateFailed, error);
    DiskFile& archive = *firstFile;

    if (request.sfx) {
        if (!WriteSfxModule(archive, SfxModulePath(request).u8string(), error))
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
    std::string volumeError;
    if (volumes) {
        writer.SplitIntoVolumes(request.volumeBytes, !request.oldVolumeNames,
                                [&outputs, &volumeError] { return outputs.Next(volumeError); });
    }
    EncryptionSettings encryption;
    encryption.password = password.text;
    encryption.headers = request.encryptHeaders;
    writer.Begin(settings.solid ? ARC_IS_SOLID : 0, encryption);
    if (!comment.empty() && !writer.AddComment(comment))
        return FailWriting(writer, volumeError, "comment");
    // Files are read ahead, in archive order, and packed on the packer's threads while the
    // entries are written in the same order. The progress line counts the bytes that the encoders
    // have consumed and the stored bytes written against all of them.
    uint64_t totalBytes = 0;
    size_t packedFiles = 0;
    for (const InputEntry& entry : entries) {
        totalBytes += entry.info.size;
        if (!entry.info.isFolder && PacksInMemory(settings, entry.info.size)) packedFiles++;
    }
    uint64_t storedBytes = 0;
    ParallelPacker packer(settings, request.threads, packedFiles);
    size_t nextRead = 0;
    for (size_t nextWrite = 0; nextWrite < entries.size(); nextWrite++) {
        for (; nextRead < entries.size(); nextRead++) {
            const InputEntry& entry = entries[nextRead];
            if (entry.info.isFolder) continue;
            const bool packed = PacksInMemory(settings, entry.info.size);
            if (packed && packer.BytesInFlight() > 0 &&
                packer.BytesInFlight() + entry.info.size > PACK_QUEUE_BYTES)
                break;
            ShowConsoleLine(("Adding " + Utf8Name(entry.info.name)).c_str());
            if (!packed) continue;  // copied from its file when its turn comes
            DiskFile source;
            if (!OpenSource(entry, source))
                return Fail(ExitCode::OpenFailed, "cannot open " + entry.source.shown);
            std::vector<uint8_t> data;
            if (!ReadWholeSource(source, entry.info.size, data))
                return Fail(ExitCode::NonFatal,
                            entry.source.shown + ": the file changed while it was being read");
            const uint32_t crc = ~Crc32Update(CRC32_INIT, data.data(), data.size());
            packer.Submit(std::move(data), crc);
        }
        const InputEntry& entry = entries[nextWrite];
        bool written;
        if (entry.info.isFolder) {
            written = writer.AddFolder(entry.info);
        } else if (!PacksInMemory(settings, entry.info.size)) {
            DiskFile source;
            if (!OpenSource(entry, source))
                return Fail(ExitCode::OpenFailed, "cannot open " + entry.source.shown);
            written = writer.AddStoredFile(entry.info, source);
            storedBytes += entry.info.size;
        } else {
            PackedData data;
            while (!packer.TakeNext(data, PROGRESS_POLL_MS))
                SetProgress(totalBytes, storedBytes + packer.BytesConsumed(), 0, 0);
            written = writer.AddPackedFile(entry.info, data);
        }
        if (!written)
            return FailWriting(
                writer, volumeError,
                entry.info.isFolder ? Utf8Name(entry.info.name) : entry.source.shown);
        SetProgress(totalBytes, storedBytes + packer.BytesConsumed(), 0, 0);
    }
    writer.Finish();
    if (!outputs.Commit(error)) return Fail(ExitCode::CreateFailed, error);
    if (volumes)
        ShowConsoleLine(
            ("Volumes: " + std::to_string(outputs.Committed()) + ", the first is " + firstName)
                .c_str());
    ShowMessage("Done: %d entries", static_cast<int>(entries.size()));
    return static_cast<int>(ExitCode::Done);
}
