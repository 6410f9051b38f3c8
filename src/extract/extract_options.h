// extract/extract_options.h - the settings of one extraction run and the state it carries.
//
// `ExtractOptions` says what to extract (masks) and from where (archives); `ExtractSession` owns
// the packed stream and the decoder that every entry of the run goes through, so that a solid
// archive's decoder state survives from one entry to the next. Both wipe their passwords when
// they die.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"
#include "extract/packed_stream.h"
#include "interaction/user_interface.h"
#include "platform/base.h"
#include "platform/memory.h"
#include "unpack/lz_decoder.h"

// A list of narrow names, each optionally paired with a wide form, read back in order.
class NameList {
public:
    // Appends a name; a non-empty wide form is kept beside it. Returns the narrow offset.
    size_t Add(const char* name, const WideChar* wideName);
    void Rewind();
    // The next name, or null at the end; *wideName is its wide form or null.
    const char* Next(const WideChar** wideName);
    size_t Count() const { return entryCount; }
    void Clear();

private:
    GrowableArray<char> narrow;
    GrowableArray<WideChar> wide;
    GrowableArray<size_t> wideOwners;  // narrow offsets of the names that have a wide form
    size_t readOffset = 0;
    size_t wideIndex = 0;
    size_t wideOffset = 0;
    size_t entryCount = 0;
};

constexpr int COMMAND_LIMIT = 16;

// What a run wrote, for a summary: files completed with a matching CRC, and their bytes.
struct ExtractTotals {
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// What became of one file entry that the run tested or wrote.
enum class EntryOutcome { Ok, Damaged, UnknownMethod, NoPassword, VolumeMissing };

struct EntryResult {
    const char* name;          // the name the run's messages give it
    const WideChar* wideName;  // its Unicode form, null when the name has none
    const FileEntry* entry;    // its header as the archive has it
    EntryOutcome outcome;
};

// Told every entry's result as soon as it is known; context is the caller's.
using EntryResultHook = void (*)(void* context, const EntryResult& result);

struct ExtractOptions {
    ArchiveOptions archive;        // password for encrypted headers, sharing of the archive file
    bool restoreSecurity = false;  // apply "ACL" sub-blocks to the extracted files
    ReplacePolicy replace = ReplacePolicy::Ask;  // for output files that exist already
    // "X" extracts; "T" tests: every selected entry is unpacked and its CRC checked, but nothing
    // is written, no folder made and nothing announced.
    char command[COMMAND_LIMIT] = {};
    NameList fileMasks;
    NameList archiveNames;
    EntryResultHook onEntryResult = nullptr;
    void* entryResultContext = nullptr;
    ExtractTotals totals;  // filled by the run

    bool TestOnly() const { return command[0] == 'T'; }
};

struct ExtractSession {
    ExtractSession();
    ~ExtractSession();
    ExtractSession(const ExtractSession&) = delete;
    ExtractSession& operator=(const ExtractSession&) = delete;

    PackedStream stream;
    LzDecoder decoder;             // bound to stream, owns the 4 MiB window
    int filesDone = 0;             // entries (files and folders) selected and acted on
    ExtractTotals totals;
    char archiveName[PATH_LIMIT] = {};
    WideChar archiveWideName[PATH_LIMIT] = {};
    char password[PASSWORD_BYTES] = {};
    ReplacePolicy replace = ReplacePolicy::Ask;  // the options' policy, changed by "to all" answers
    bool prevExtracted = false;    // sub-blocks that follow apply to the last written entry
    bool signatureFound = false;   // an authenticity block was passed in this volume
    char outputName[PATH_LIMIT] = {};
    WideChar outputWideName[PATH_LIMIT] = {};
    // Folders archived on Unix get their permission bits once the archive is done: a folder
    // without write permission could not receive its files before.
    NameList unixFolders;
    GrowableArray<uint32_t> unixFolderModes;
};
