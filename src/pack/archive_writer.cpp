// pack/archive_writer.cpp - writes an archive: signature, archive header, entries, comment, end.
#include "pack/archive_writer.h"

#include <algorithm>

#include "crypt/crc32.h"
#include "pack/archive_name_encoder.h"
#include "pack/lz_encoder.h"
#include "platform/disk_file.h"

namespace {

constexpr int COPY_BUFFER_SIZE = 1 << 16;

}  // namespace

ArchiveWriter::ArchiveWriter(DiskFile& archiveFile) : out(archiveFile) {}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::WriteBytes(const std::vector<uint8_t>& bytes) {
    out.Write(bytes.data(), static_cast<int>(bytes.size()));
}

void ArchiveWriter::Begin(uint16_t archiveFlags) {
    out.Seek(0, SeekOrigin::END);
    uint8_t signature[SIGNATURE_SIZE];
    CopySignature(signature);
    out.Write(signature, SIGNATURE_SIZE);
    WriteBytes(EncodeArchiveHeader(archiveFlags));
}

bool ArchiveWriter::AddComment(const std::string& text) {
    FileHeaderFields fields;
    fields.type = BLOCK_SUB;
    fields.packSize = fields.unpSize = text.size();
    fields.fileCrc = ~Crc32Update(CRC32_INIT, text.data(), text.size());
    fields.unpVersion = UNP_VERSION_29;
    fields.method = METHOD_STORE;
    fields.nameField.assign(SUB_COMMENT, SUB_COMMENT + sizeof(SUB_COMMENT) - 1);
    const std::vector<uint8_t> header = EncodeFileHeader(fields);
    if (header.empty()) {
        lastError = "comment header too large";
        return false;
    }
    WriteBytes(header);
    out.Write(text.data(), static_cast<int>(text.size()));
    return true;
}

bool ArchiveWriter::PrepareHeader(const EntryInfo& info, FileHeaderFields& fields) {
    const NameField name = BuildNameField(info.name);
    if (name.bytes.empty()) {
        lastError = "name is empty or too long to store";
        return false;
    }
    fields.nameField = name.bytes;
    fields.unicodeName = name.unicode;
    fields.hostOs = info.hostOs;
    fields.attributes = info.attributes;
    fields.modified = info.modified;
    fields.extendedTime = true;
    return true;
}

bool ArchiveWriter::AddFolder(const EntryInfo& info) {
    FileHeaderFields fields;
    if (!PrepareHeader(info, fields)) return false;
    fields.flags = FILE_DICT_FIELD;
    fields.unpVersion = UNP_VERSION_STORED;
    fields.method = METHOD_STORE;
    fields.fileCrc = 0;
    WriteBytes(EncodeFileHeader(fields));
    return true;
}

bool ArchiveWriter::AddStoredFile(const EntryInfo& info, DiskFile& source) {
    FileHeaderFields fields;
    if (!PrepareHeader(info, fields)) return false;
    fields.unpVersion = UNP_VERSION_STORED;
    fields.method = METHOD_STORE;
    fields.packSize = fields.unpSize = info.size;
    fields.force64BitSizes = info.size > 0xFFFFFFFFu;
    const int64_t headerAt = out.Tell();
    const std::vector<uint8_t> header = EncodeFileHeader(fields);
    if (header.empty()) {
        lastError = "header too large";
        return false;
    }
    WriteBytes(header);

    std::vector<uint8_t> buffer(COPY_BUFFER_SIZE);
    uint32_t crc = CRC32_INIT;
    uint64_t copied = 0;
    while (copied < info.size) {
        const uint64_t left = info.size - copied;
        const int want = left < buffer.size() ? static_cast<int>(left) : COPY_BUFFER_SIZE;
        const int got = source.Read(buffer.data(), want);
        if (got <= 0) break;
        out.Write(buffer.data(), got);
        crc = Crc32Update(crc, buffer.data(), got);
        copied += static_cast<uint64_t>(got);
    }
    uint8_t probe;
    if (copied != info.size || source.Read(&probe, 1) != 0) {
        // The header already promised info.size bytes: the archive cannot be finished as it is.
        lastError = "the file changed while it was being read";
        return false;
    }
    fields.fileCrc = ~crc;
    const int64_t endAt = out.Tell();
    out.Seek(headerAt, SeekOrigin::BEGIN);
    WriteBytes(EncodeFileHeader(fields));
    out.Seek(endAt, SeekOrigin::BEGIN);
    return true;
}

bool ArchiveWriter::AddPackedFile(const EntryInfo& info, uint8_t method, uint8_t unpVersion,
                                  uint16_t extraFlags, uint32_t fileCrc,
                                  const std::vector<uint8_t>& packed) {
    FileHeaderFields fields;
    if (!PrepareHeader(info, fields)) return false;
    fields.flags = extraFlags;
    fields.unpVersion = unpVersion;
    fields.method = method;
    fields.packSize = packed.size();
    fields.unpSize = info.size;
    fields.fileCrc = fileCrc;
    const std::vector<uint8_t> header = EncodeFileHeader(fields);
    if (header.empty()) {
        lastError = "header too large";
        return false;
    }
    WriteBytes(header);
    for (size_t at = 0; at < packed.size(); at += COPY_BUFFER_SIZE) {
        const size_t piece = std::min<size_t>(COPY_BUFFER_SIZE, packed.size() - at);
        out.Write(packed.data() + at, static_cast<int>(piece));
    }
    return true;
}

bool ArchiveWriter::AddFile(const EntryInfo& info, DiskFile& source, const PackSettings& settings) {
    if (settings.level <= 0 || info.size > PACK_IN_MEMORY_LIMIT) return AddStoredFile(info, source);

    std::vector<uint8_t> data(static_cast<size_t>(info.size));
    size_t got = 0;
    while (got < data.size()) {
        const size_t piece = std::min<size_t>(COPY_BUFFER_SIZE, data.size() - got);
        const int read = source.Read(data.data() + got, static_cast<int>(piece));
        if (read <= 0) break;
        got += static_cast<size_t>(read);
    }
    uint8_t probe;
    if (got != data.size() || source.Read(&probe, 1) != 0) {
        lastError = "the file changed while it was being read";
        return false;
    }
    const uint32_t crc = ~Crc32Update(CRC32_INIT, data.data(), data.size());

    if (!encoder || encoderLevel != settings.level) {
        if (!encoder) encoder = std::make_unique<LzEncoder>();
        encoder->Init(settings.level);
        encoderLevel = settings.level;
        streamStarted = false;
    }
    const bool continues = settings.solid && streamStarted;
    std::vector<uint8_t> packed;
    encoder->EncodeEntry(data.data(), data.size(), continues, packed);
    streamStarted = true;
    if (!settings.solid && packed.size() >= data.size())
        return AddPackedFile(info, METHOD_STORE, UNP_VERSION_STORED, 0, crc, data);
    return AddPackedFile(info, static_cast<uint8_t>(METHOD_STORE + settings.level), UNP_VERSION_29,
                         continues ? FILE_SOLID : 0, crc, packed);
}

void ArchiveWriter::Finish() { WriteBytes(EncodeEndHeader(0)); }
