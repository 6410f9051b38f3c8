// cli/commands/extract_command.cpp - `kvo x`: extracts an archive or setup program into a folder.
//
// The engine writes relative to the current directory, as the module does after it has entered
// its destination: kvo resolves the archive's name first, creates the destination, enters it for
// the run and returns to where it was afterwards.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/commands/commands.h"
#include "cli/commands/console_archive.h"
#include "cli/commands/passwords.h"
#include "crypt/wipe.h"
#include "extract/extraction.h"
#include "interaction/error_report.h"
#include "interaction/run_state.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/console/console_ui.h"

namespace fs = std::filesystem;

namespace {

int Fail(ExitCode code, const std::string& message) {
    PrintErrorLine(("kvo: " + message).c_str());
    return static_cast<int>(code);
}

// The last line of a run, as `kvo t` ends: what was written and what went wrong. Error lines of a
// run whose worst problem is a warning (exit code 1: something was skipped) count as warnings.
void ShowSummary(const ExtractTotals& totals) {
    char line[160];
    const int problems = g_run.errorCount;
    const ExitCode code = g_errorReport.exitCode;
    if (code == ExitCode::Done) {
        snprintf(line, sizeof line, "All OK (%" PRIu64 " files, %" PRIu64 " bytes)", totals.files,
                 totals.bytes);
    } else if (code == ExitCode::Cancelled) {
        snprintf(line, sizeof line, "Cancelled after %" PRIu64 " files, %" PRIu64 " bytes",
                 totals.files, totals.bytes);
    } else {
        snprintf(line, sizeof line, "%" PRIu64 " files, %" PRIu64 " bytes written; %d %s%s",
                 totals.files, totals.bytes, problems,
                 code == ExitCode::NonFatal ? "warning" : "error", problems == 1 ? "" : "s");
    }
    ShowLine(line);
}

}  // namespace

int RunExtract(const CliRequest& request) {
    std::error_code code;
    const fs::path archive = fs::absolute(fs::u8path(request.archive), code);
    char narrow[PATH_LIMIT];
    WideChar wide[PATH_LIMIT];
    if (code || !Utf8ToFileNames(archive.u8string().c_str(), narrow, wide)) {
        ReportCannotOpen(request.archive);
        return static_cast<int>(ExitCode::OpenFailed);
    }

    ExtractOptions options;
    if (!request.password.empty()) {
        std::string error;
        if (!PasswordToAnsi(request.password, options.archive.password, error))
            return Fail(ExitCode::Fatal, error);
    }

    const fs::path destination =
        request.destination.empty() ? fs::path(".") : fs::u8path(request.destination);
    if (fs::exists(destination, code) && !fs::is_directory(destination, code))
        return Fail(ExitCode::CreateFailed,
                    "the destination " + request.destination + " is a file, not a folder");
    fs::create_directories(destination, code);
    if (code || !fs::is_directory(destination, code))
        return Fail(ExitCode::CreateFailed, "cannot create the folder " + request.destination);
    const fs::path previous = fs::current_path(code);
    fs::current_path(destination, code);
    if (code) return Fail(ExitCode::CreateFailed, "cannot enter the folder " + request.destination);

    options.replace = request.replace;
    TextCopy(options.command, "X");
    options.fileMasks.Add("*", nullptr);
    options.archiveNames.Add(narrow, wide);
    options.restoreSecurity = true;
    ExtractAll(options);
    WipeKeptPassword();

    fs::current_path(previous, code);
    if (g_run.stopState != STOP_NONE && g_errorReport.exitCode == ExitCode::Done)
        g_errorReport.RecordCode(ExitCode::Cancelled);
    ShowSummary(options.totals);
    return static_cast<int>(g_errorReport.exitCode);
}
