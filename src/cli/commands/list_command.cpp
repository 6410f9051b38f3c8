// cli/commands/list_command.cpp - `kvo l`: lists the entries of an archive or setup program, as
// a table or as one JSON document (cli/commands/listing_json.h).
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "archive/archive_reader.h"
#include "cli/commands/commands.h"
#include "cli/commands/console_archive.h"
#include "cli/commands/listing_json.h"
#include "extract/comment_reader.h"
#include "extract/volume_switch.h"
#include "interaction/error_report.h"
#include "platform/system.h"
#include "ui/console/console_ui.h"

namespace {

// Letters of the Windows attribute word, or the Unix mode as `ls` shows it.
std::string AttributeText(const FileEntry& entry, bool isFolder) {
    // Bits 8 down to 0 of the mode are owner, group and others rwx, so mode 0755 gives rwxr-xr-x
    // after the leading d or -.
    if (entry.hostOs == HOST_UNIX) {
        const char* letters = "rwxrwxrwx";
        std::string text(1, isFolder ? 'd' : '-');
        for (int bit = 0; bit < 9; bit++)
            text += (entry.attributes >> (8 - bit) & 1) != 0 ? letters[bit] : '-';
        return text;
    }
    // Other hosts use bits 0x01, 0x02, 0x04 and 0x20 of the attribute word for R, H, S and A. A
    // plain file with attributes 0x21 shows as .R..A.
    std::string text;
    text += isFolder ? 'D' : '.';
    text += (entry.attributes & 0x01) != 0 ? 'R' : '.';
    text += (entry.attributes & 0x02) != 0 ? 'H' : '.';
    text += (entry.attributes & 0x04) != 0 ? 'S' : '.';
    text += (entry.attributes & 0x20) != 0 ? 'A' : '.';
    return text;
}

// Calls show(entry, isFolder, packSize) for each entry of the archive and its volumes, in order.
// An entry cut at volume ends is shown once, at its last part, whose header carries the CRC of
// the whole file; its packed size is that of all parts.
template <typename Show>
void ForEachEntry(ArchiveReader& reader, Show show) {
    // The packed sizes of a cut entry's leading parts add up here until its last part is shown,
    // then the sum goes back to 0.
    int64_t packedInEarlierParts = 0;
    bool cutEntry = false;
    for (;;) {
        // A ReadBlock result of zero or below ends this volume's blocks. The next volume is opened
        // only when the last file header seen continues into it.
        if (reader.ReadBlock() <= 0) {
            if (!cutEntry || !ContinueInNextVolume(reader, 'L')) break;
            cutEntry = false;
            continue;
        }
        // An end block with END_MORE_VOLUMES moves on to the next volume. Without the flag, or
        // when the next volume cannot be had, the walk stops.
        if (reader.currentType == BLOCK_END) {
            if ((reader.endHeader.flags & END_MORE_VOLUMES) == 0 ||
                !ContinueInNextVolume(reader, 'L'))
                break;
            continue;
        }
        if (reader.currentType == BLOCK_FILE) {
            const FileEntry& entry = reader.fileEntry;
            cutEntry = (entry.flags & FILE_CONT_NEXT) != 0;
            // A part flagged FILE_CONT_NEXT is not shown. For parts of 10, 10 and 5 packed bytes,
            // the last part is shown with 25.
            if (cutEntry) {
                packedInEarlierParts += entry.packSize;
                reader.SkipBlock();
                continue;
            }
            show(entry, reader.IsDirectoryEntry(), packedInEarlierParts + entry.packSize);
            packedInEarlierParts = 0;
        }
        // Every block, shown or not, is skipped past, so that the next ReadBlock reaches the
        // following header.
        reader.SkipBlock();
    }
}

// printf's output appended to line.
__attribute__((format(printf, 2, 3))) void Append(std::string& line, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Output beyond 255 characters is cut off by vsnprintf before it is appended.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    line += text;
}

void AppendTime(std::string& line, const CalendarTime& time) {
    if (time.IsSet()) {
        // An unset time prints a dash padded to the same 19 columns as a date, so the columns
        // after it stay aligned.
        Append(line, "  %04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
               time.minute, time.second);
    } else {
        Append(line, "  %-19s", "-");
    }
}

// Each line goes out whole through kvo's console writer, which shows every name exactly.
void ListAsText(ArchiveReader& reader, const std::string& path, bool verbose) {
    std::string line = "Archive " + path;
    // The first line names the archive and adds only the flags that are set. A plain archive shows
    // just its path.
    Append(line, "%s%s%s", reader.isSolid ? ", solid" : "", reader.isVolume ? ", volume" : "",
           reader.encryptedHeaders ? ", encrypted headers" : "");
    PrintLine(line.c_str());
    // This line is printed only when archive data does not start at the beginning of the file.
    if (reader.sfxOffset != 0) {
        line.clear();
        Append(line, "Archive data starts at offset %" PRIu32, reader.sfxOffset);
        PrintLine(line.c_str());
    }
    GrowableArray<uint8_t> comment;
    // Only the comment's size is listed, never its text.
    if (GetComment(reader, comment)) {
        line.clear();
        Append(line, "Comment: %" PRIu64 " bytes", static_cast<uint64_t>(comment.Size()));
        PrintLine(line.c_str());
    }

    // An encrypted entry's name is marked with a leading `*`.
    line.clear();
    // The header widths match the entry lines below: 14 columns per size, 19 per time, 10 for
    // attributes and 8 for the CRC.
    Append(line, "%14s %14s  %-19s  %-10s %-8s  ", "Size", "Packed", "Modified", "Attributes",
           "CRC32");
    if (verbose) Append(line, "%-19s  %-19s  %-6s %-7s ", "Created", "Accessed", "Method", "Host");
    line += "Name";
    PrintLine(line.c_str());
    uint64_t files = 0;
    uint64_t totalSize = 0;
    uint64_t totalPacked = 0;
    ForEachEntry(reader, [&](const FileEntry& entry, bool isFolder, int64_t packSize) {
        line.clear();
        Append(line, "%14" PRId64 " %14" PRId64, entry.unpSize, packSize);
        AppendTime(line, entry.modified);
        Append(line, "  %-10s %08" PRIX32 "  ", AttributeText(entry, isFolder).c_str(),
               entry.fileCrc);
        if (verbose) {
            AppendTime(line, entry.created);
            AppendTime(line, entry.accessed);
            // The method is shown as its offset from METHOD_STORE, so a stored entry shows -m0.
            Append(line, "  -m%-4d %-7s ", entry.method - METHOD_STORE,
                   HostSystemName(entry.hostOs));
        }
        if ((entry.flags & FILE_ENCRYPTED) != 0) line += '*';
        line += DisplayName(entry);
        // Folders end in the shown path separator so they stand apart from files of the same name.
        if (isFolder) line += ShownPathSeparator();
        PrintLine(line.c_str());
        // Folders are listed but left out of the file count and both size sums.
        if (!isFolder) {
            files++;
            totalSize += static_cast<uint64_t>(entry.unpSize);
            totalPacked += static_cast<uint64_t>(packSize);
        }
    });
    line.clear();
    // The totals line puts the sums under the Size and Packed columns, then the file count.
    Append(line, "%14" PRIu64 " %14" PRIu64 "  %" PRIu64 " files", totalSize, totalPacked, files);
    PrintLine(line.c_str());
}

void ListAsJson(ArchiveReader& reader, const std::string& path) {
    std::string document = "{\"archive\": " + ArchiveJson(reader, path) + ",\n \"entries\": [";
    bool first = true;
    ForEachEntry(reader, [&](const FileEntry& entry, bool isFolder, int64_t packSize) {
        // The first entry gets no leading comma. An archive with no entries gives an empty array.
        document += first ? "\n  " : ",\n  ";
        document += EntryJson(entry, isFolder, packSize);
        first = false;
    });
    document += "]}\n";
    // The document goes to stdout in one piece, only after every entry has been read.
    fputs(document.c_str(), stdout);
}

}  // namespace

int RunList(const CliRequest& request) {
    ArchiveOptions options;
    // A nonzero return from TakeReadPassword or OpenArchiveForReading is already the exit code, so
    // it is passed straight up.
    if (const int failed = TakeReadPassword(request, options)) return failed;
    ArchiveReader reader(&options);
    std::string narrow;
    std::u16string wide;
    if (const int failed = OpenArchiveForReading(reader, request.archive, narrow, wide))
        return failed;
    if (request.json) {
        ListAsJson(reader, request.archive);
    } else {
        ListAsText(reader, request.archive, request.verbose);
    }
    // The exit code is whatever g_errorReport holds after the listing, so problems recorded while
    // walking the volumes show up here.
    return static_cast<int>(g_errorReport.exitCode);
}
