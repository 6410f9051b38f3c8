// cli/commands/console_archive.cpp - opening an archive for kvo and showing its names.
#include "cli/commands/console_archive.h"

#include "archive/archive_reader.h"
#include "cli/commands/cli_options.h"
#include "cli/commands/listing_json.h"
#include "cli/commands/passwords.h"
#include "interaction/error_report.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text.h"
#include "ui/console/console_ui.h"

// Without a -p text the options stay untouched and 0 is returned. A password that PasswordToAnsi
// cannot convert is printed with the "kvo: " prefix and gives Fatal.
int TakeReadPassword(const CliRequest& request, ArchiveOptions& options) {
    if (request.password.empty()) return 0;
    std::string error;
    if (PasswordToAnsi(request.password, options.password, error)) return 0;
    PrintErrorLine(("kvo: " + error).c_str());
    return static_cast<int>(ExitCode::Fatal);
}

// The UTF-8 name must convert into both narrow and wide names within PATH_LIMIT. A name that does
// not convert is reported and gives OpenFailed.
int OpenArchiveForReading(ArchiveReader& reader, const std::string& name, std::string& narrow,
                          std::u16string& wide) {
    char narrowName[PATH_LIMIT];
    WideChar wideName[PATH_LIMIT];
    if (!Utf8ToFileNames(name.c_str(), narrowName, wideName)) {
        ReportCannotOpen(name);
        return static_cast<int>(ExitCode::OpenFailed);
    }
    narrow = narrowName;
    wide = wideName;
    if (!reader.OpenOrReport(narrowName, wideName)) return static_cast<int>(ExitCode::OpenFailed);
    // Identification also closes an archive whose encrypted headers fail their check.
    if (reader.Identify(false) && reader.IsOpen()) return 0;
    // A reader closed by Identify has already recorded its problem, so the report's code is
    // returned as it is.
    if (!reader.IsOpen()) return static_cast<int>(g_errorReport.exitCode);
    // The archive is open but was not identified. This logs unknown format, closes it, records
    // Fatal, and returns whatever code the report holds afterwards.
    LogMessage("%s", LoadText(MSG_UNKNOWN_FORMAT));
    reader.Close();
    g_errorReport.RecordCode(ExitCode::Fatal);
    return static_cast<int>(g_errorReport.exitCode);
}

void ReportCannotOpen(const std::string& name) {
    WideChar wide[PATH_LIMIT];
    Utf8ToWide(name.c_str(), wide, PATH_LIMIT);
    LogFileMessage(LoadText(MSG_CANNOT_OPEN), name.c_str(), wide);
}

// Stored names separate folders with '/', and each one is replaced by the separator the system
// shows.
std::string DisplayName(const FileEntry& entry) {
    std::string name = Utf8EntryName(entry);
    const char separator = ShownPathSeparator();
    for (char& c : name) {
        if (c == '/') c = separator;
    }
    return name;
}
