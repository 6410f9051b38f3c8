// cli/commands/listing_json.cpp - the JSON documents of `kvo l --json` and `kvo t --json`.
#include "cli/commands/listing_json.h"

#include <cinttypes>
#include <cstdio>

#include "archive/archive_reader.h"
#include "extract/comment_reader.h"
#include "platform/disk_file.h"
#include "platform/text.h"
#include "ui/message_catalog.h"

namespace {

const char* Bool(bool value) { return value ? "true" : "false"; }

// `, "key": "time"` for a set time, nothing for an unset one.
std::string TimeMember(const char* key, const CalendarTime& time) {
    // An unset time gives an empty string, so the member is left out of the object entirely.
    if (!time.IsSet()) return "";
    char text[96];
    // The remainder is zero-padded to seven digits after the point, so 5 gives .0000005.
    snprintf(text, sizeof text, ", \"%s\": \"%04d-%02d-%02dT%02d:%02d:%02d.%07d\"", key, time.year,
             time.month, time.day, time.hour, time.minute, time.second, time.remainder);
    return text;
}

// The length of the UTF-8 sequence at text[at], or 0 when it is not a valid one.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(at);
    size_t length;
    uint32_t codePoint;
    // A byte below 0x80 is one ASCII character.
    if (lead < 0x80) return 1;
    // Lead bytes 0x80 to 0xC1 and 0xF5 upward fall to the else and return 0. 0x80 to 0xBF are
    // continuation bytes, 0xC0 and 0xC1 start only overlong forms, and 0xF5 and up would exceed
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of text is invalid.
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; k++) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. E2 82 AC goes 0x2, then 0x82, then 0x20AC.
        codePoint = codePoint << 6 | (byte(at + k) & 0x3F);
    }
    // Overlong forms, surrogates and values above the last code point are no characters.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // least is indexed by length. E0 80 80 decodes to 0, which is below 0x800, so it is refused as
    // overlong.
    if (codePoint < least[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
        codePoint > 0x10FFFF)
        return 0;
    return length;
}

}  // namespace

const char* HostSystemName(uint8_t hostOs) {
    switch (hostOs) {
    case HOST_MSDOS: return "msdos";
    case HOST_WINDOWS: return "windows";
    case HOST_UNIX: return "unix";
    case HOST_MACOS: return "macos";
    case HOST_BEOS: return "beos";
    default: return "other";
    }
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const size_t length = Utf8SequenceLength(text, at);
        // An invalid byte becomes one U+FFFD and the scan moves on by one byte, so each bad byte
        // gets its own replacement.
        if (length == 0) {
            out += "\\ufffd";
            at++;
            continue;
        }
        if (length > 1) {
            // Multi-byte characters, already checked as valid UTF-8, are copied unchanged.
            out.append(text, at, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
        at += length;
    }
    return out + "\"";
}

std::string Utf8EntryName(const FileEntry& entry) {
    WideChar wide[PATH_LIMIT];
    // Unicode names are copied from wideName. Other names go from OEM to ANSI to wide, and a
    // failed step leaves an empty name rather than an error.
    if ((entry.flags & FILE_UNICODE_NAME) != 0) {
        WideCopyBounded(wide, entry.wideName, PATH_LIMIT);
    } else {
        char ansi[PATH_LIMIT * 3];
        if (!OemToAnsi(entry.name, ansi, sizeof ansi) || !AnsiToWide(ansi, wide, PATH_LIMIT))
            wide[0] = 0;
    }
    char utf8[PATH_LIMIT * 3];
    // A name that cannot be encoded as UTF-8 also becomes empty.
    if (!WideToUtf8(wide, utf8, sizeof utf8)) utf8[0] = 0;
    std::string name = utf8;
    // Backslashes become /, so names read the same whatever host archived them.
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

std::string ArchiveJson(ArchiveReader& reader, const std::string& path) {
    GrowableArray<uint8_t> comment;
    const bool hasComment = GetComment(reader, comment);
    // A message block stands before the archive, in a setup program's first volume only.
    bool hasMessageBlock = false;
    // The file is reopened by its own name and searched. A block counts only when it lies before
    // sfxOffset, in the part ahead of the archive, and a negative result means none was found.
    if (reader.sfxOffset != 0) {
        DiskFile file;
        file.reportErrors = false;
        if (file.Open(reader.Name(), nullptr)) {
            const int64_t block = FindMessageBlock(file);
            hasMessageBlock = block >= 0 && block < reader.sfxOffset;
        }
    }
    char text[256];
    snprintf(text, sizeof text,
             "\"offset\": %" PRIu32 ", \"solid\": %s, \"encryptedHeaders\": %s, \"volume\": %s, "
             "\"comment\": %s, \"messageBlock\": %s}",
             reader.sfxOffset, Bool(reader.isSolid), Bool(reader.encryptedHeaders),
             Bool(reader.isVolume), Bool(hasComment), Bool(hasMessageBlock));
    // text already closes the object with its brace. path goes through JsonString because it may
    // hold any bytes.
    return "{\"path\": " + JsonString(path) + ", " + text;
}

std::string EntryJson(const FileEntry& entry, bool isFolder, int64_t packSize) {
    std::string out = "{\"name\": " + JsonString(Utf8EntryName(entry));
    char text[512];
    snprintf(text, sizeof text,
             ", \"folder\": %s, \"size\": %" PRId64 ", \"packedSize\": %" PRId64
             ", \"crc32\": \"%08" PRIX32 "\", \"method\": %d, \"hostSystem\": \"%s\""
             ", \"attributes\": %" PRIu32,
             Bool(isFolder), entry.unpSize, packSize, entry.fileCrc,
             entry.method - METHOD_STORE, HostSystemName(entry.hostOs), entry.attributes);
    out += text;
    // Unix entries also get the low 12 mode bits in octal, so attributes 0100755 give "0755".
    if (entry.hostOs == HOST_UNIX) {
        snprintf(text, sizeof text, ", \"unixMode\": \"%04" PRIo32 "\"", entry.attributes & 07777);
        out += text;
    }
    out += TimeMember("modified", entry.modified);
    out += TimeMember("created", entry.created);
    out += TimeMember("accessed", entry.accessed);
    // split is set when either continuation flag is, so the last part of a cut entry, the one the
    // listing shows, reports true.
    snprintf(text, sizeof text, ", \"encrypted\": %s, \"split\": %s, \"solid\": %s}",
             Bool((entry.flags & FILE_ENCRYPTED) != 0),
             Bool((entry.flags & (FILE_CONT_PREV | FILE_CONT_NEXT)) != 0),
             Bool((entry.flags & FILE_SOLID) != 0));
    return out + text;
}
