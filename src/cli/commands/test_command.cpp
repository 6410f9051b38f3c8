// cli/commands/test_command.cpp - `kvo t`: runs the extraction in test mode, which unpacks every
// entry without writing it and checks its CRC; with --json the results come as one document
// (cli/commands/listing_json.h).
#include <cstdio>
#include <string>

#include "archive/archive_reader.h"
#include "cli/commands/commands.h"
#include "cli/commands/console_archive.h"
#include "cli/commands/listing_json.h"
#include "extract/extraction.h"
#include "interaction/error_report.h"
#include "interaction/run_state.h"
#include "interaction/user_interface.h"
#include "platform/text.h"

namespace {

struct TestResults {
    bool json = false;
    int passed = 0;
    std::string entries;  // the "entries" array of --json, without its brackets
};

const char* OutcomeName(EntryOutcome outcome) {
    switch (outcome) {
    case EntryOutcome::Ok:
        return "ok";
    case EntryOutcome::Damaged:
        return "damaged";
    case EntryOutcome::UnknownMethod:
        return "unknown method";
    case EntryOutcome::NoPassword:
        return "no password";
    case EntryOutcome::VolumeMissing:
        return "volume missing";
    }
    return "damaged";
}

// The run has shown what went wrong already; a good entry gets its line here.
void TakeResult(void* context, const EntryResult& result) {
    TestResults& results = *static_cast<TestResults*>(context);
    if (result.outcome == EntryOutcome::Ok) {
        results.passed++;
        ShowFileMessage("Testing %s  OK", result.name, result.wideName);
    }
    if (!results.json) return;
    results.entries += results.entries.empty() ? "\n  " : ",\n  ";
    results.entries += "{\"name\": " + JsonString(Utf8EntryName(*result.entry)) +
                       ", \"size\": " + std::to_string(result.entry->unpSize) + ", \"result\": \"" +
                       OutcomeName(result.outcome) + "\"}";
}

}  // namespace

int RunTest(const CliRequest& request) {
    ExtractOptions options;
    if (const int failed = TakeReadPassword(request, options.archive)) return failed;
    std::string archiveName;
    std::u16string wideArchiveName;
    // The archive is opened here, not by the extraction, for the messages and exit codes of an
    // archive that cannot be read, which the extraction passes over in silence, and for the
    // "archive" object of --json; the extraction then goes on with the same reader.
    ArchiveReader reader(&options.archive);
    if (const int failed =
            OpenArchiveForReading(reader, request.archive, archiveName, wideArchiveName))
        return failed;
    std::string archiveJson;
    if (request.json) archiveJson = ArchiveJson(reader, request.archive);

    TestResults results;
    results.json = request.json;
    TextCopy(options.command, "T");
    options.fileMasks.Add("*", nullptr);
    options.onEntryResult = TakeResult;
    options.entryResultContext = &results;
    ExtractOpenArchive(options, reader);
    WipeKeptPassword();
    if (g_run.stopState != STOP_NONE && g_errorReport.exitCode == ExitCode::Done)
        g_errorReport.RecordCode(ExitCode::Cancelled);
    const int exitCode = static_cast<int>(g_errorReport.exitCode);
    if (request.json) {
        printf("{\"archive\": %s,\n \"entries\": [%s],\n \"ok\": %s, \"exitCode\": %d}\n",
               archiveJson.c_str(), results.entries.c_str(), exitCode == 0 ? "true" : "false",
               exitCode);
    } else if (exitCode == 0) {
        ShowMessage("All OK (%d files)", results.passed);
    }
    return exitCode;
}
