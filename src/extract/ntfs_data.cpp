// extract/ntfs_data.cpp - "ACL" and "STM" sub-blocks applied to the file extracted before them.
#include "extract/ntfs_data.h"

#include "archive/format.h"
#include "extract/comment_reader.h"
#include "interaction/error_report.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/ntfs_security.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// A stream path longer than this (in UTF-16 units) is refused as damaged.
constexpr size_t STREAM_PATH_LIMIT = 1026;

// Reads the whole descriptor from the sub-block into memory before touching the file. The result
// of enabling privileges decides whether the audit list is also set. A descriptor that cannot be
// set only records a non-fatal code, so extraction goes on.
void ApplySecurity(ArchiveReader& reader, const char* name, const WideChar* wideName) {
    GrowableArray<uint8_t> descriptor;
    // When the sub-data cannot be read, nothing is applied here and no code is recorded here.
    if (!ReadSubData(reader, &descriptor, nullptr)) return;
    bool auditList = EnableSecurityPrivileges();
    if (!SetSecurityByName(name, wideName, descriptor.Data(), auditList)) {
        g_errorReport.RecordCode(ExitCode::NonFatal);
    }
}

// Builds the stream path from the host name followed by the sub-block's UTF-16LE stream name, then
// creates the stream under it. A read-only host is made writable for the write, and its times and
// attributes are put back afterwards.
void ApplyStream(ArchiveReader& reader, const char* name, const WideChar* wideName) {
    WideChar path[STREAM_PATH_LIMIT];
    size_t hostUnits;
    if (wideName != nullptr && wideName[0] != 0) {
        WideCopyBounded(path, wideName, PATH_LIMIT);
    } else if (!AnsiToWide(name, path, PATH_LIMIT)) {
        return;
    }
    hostUnits = WideLength(path);
    // Example: host "x" becomes ".\x" (hostUnits 3), so stream ":s" yields ".\x:s".
    if (hostUnits == 1) {  // a one-letter name must not be taken for a drive
        path[2] = path[0];
        path[0] = '.';
        path[1] = '\\';
        path[3] = 0;
        hostUnits = 3;
    }
    const GrowableArray<uint8_t>& subData = reader.subEntry.subData;
    // An odd trailing byte is dropped. The check keeps room for the terminator: 1000 host units
    // plus 26 stream units reach 1026, which is refused.
    size_t streamUnits = subData.Size() / 2;
    if (hostUnits + streamUnits >= STREAM_PATH_LIMIT) {
        g_errorReport.RecordCode(ExitCode::DataDamaged);
        return;
    }
    BytesLEToWide(subData.Data(), path + hostUnits, static_cast<int>(streamUnits));
    path[hostUnits + streamUnits] = 0;
    if (!IsSafeStreamName(path + hostUnits)) {
        g_errorReport.RecordCode(ExitCode::DataDamaged);
        return;
    }
    char narrowPath[PATH_LIMIT];
    // A failed conversion leaves an empty narrow name; the wide path is still passed to the
    // create.
    if (!WideToAnsi(path, narrowPath, PATH_LIMIT)) narrowPath[0] = 0;

    FoundFile host;
    bool hostFound = FindOneFile(name, wideName, host);
    bool readOnly = hostFound && (host.attributes & ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetAttributesByName(name, wideName, host.attributes & ~ATTRIBUTE_READONLY);
    {
        // The inner block ends the stream object before the host's times and attributes are
        // restored.
        DiskFile stream;
        if (!stream.CreateOrReport(narrowPath, path)) {
            g_errorReport.RecordCode(ExitCode::CreateFailed);
        } else if (ReadSubData(reader, nullptr, &stream)) {
            stream.Close();
        }
    }
    if (hostFound) RestoreRawTimes(name, wideName, host.rawCreated, host.rawAccessed, host.rawModified);
    if (readOnly) SetAttributesByName(name, wideName, host.attributes);
}

}  // namespace

// Examples: ":data" passes, while ":a\b", ":..x" and "data" are refused. Any "..", even inside a
// name such as ":a..b", is refused.
bool IsSafeStreamName(const WideChar* streamName) {
    if (streamName[0] != ':') return false;
    for (size_t i = 0; streamName[i] != 0; i++) {
        if (IsSlash(streamName[i])) return false;
        if (streamName[i] == '.' && streamName[i + 1] == '.') return false;
    }
    return true;
}

void ApplySubBlock(ExtractOptions& options, ArchiveReader& reader, const char* name,
                   const WideChar* wideName) {
    // Security descriptors depend on the restoreSecurity option; streams are always applied.
    // SameText returns 0 on a match.
    if (!NtfsDataSupported()) return;
    if (options.restoreSecurity && SameText(reader.subEntry.name, SUB_SECURITY) == 0) {
        ApplySecurity(reader, name, wideName);
    }
    if (SameText(reader.subEntry.name, SUB_STREAM) == 0) ApplyStream(reader, name, wideName);
}
