// unit/archive/archive_bytes.h - archives assembled byte by byte, and a reader over them.
//
// The blocks are laid out here from the format's rules with literal field values, not by the
// writer, so the reader is checked against the format rather than against our own encoder. Every
// header gets its size and CRC unless the test overrides them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "interaction/error_report.h"
#include "support/scripted_ui.h"
#include "unit/platform/temp_folder.h"

using Bytes = std::vector<uint8_t>;

inline const Bytes kSignature = {'K', 'v', 'o', '!', 0x1A, 0x07, 0x00};

inline void PutU16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
inline void PutText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
inline void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

inline uint32_t Crc(const void* data, size_t size) { return ~Crc32Update(CRC32_INIT, data, size); }
inline uint32_t Crc(const std::string& text) { return Crc(text.data(), text.size()); }

// A block: head (CRC, type, flags, size) and `body`. The CRC covers bytes 2.. of the first
// `crcCovers` bytes (all of them by default).
struct HeadOverrides {
    std::optional<uint16_t> crc;
    std::optional<uint16_t> headSize;
    std::optional<size_t> crcCovers;
};
inline HeadOverrides CrcIs(uint16_t crc) {
    HeadOverrides over;
    over.crc = crc;
    return over;
}
inline HeadOverrides HeadSizeIs(uint16_t headSize) {
    HeadOverrides over;
    over.headSize = headSize;
    return over;
}
inline HeadOverrides CrcCovers(size_t bytes) {
    HeadOverrides over;
    over.crcCovers = bytes;
    return over;
}
inline Bytes Block(uint8_t type, uint16_t flags, const Bytes& body, HeadOverrides over = {}) {
    Bytes out = {0, 0, type};
    PutU16(out, flags);
    PutU16(out, over.headSize.value_or(static_cast<uint16_t>(7 + body.size())));
    Append(out, body);
    const size_t covers = over.crcCovers.value_or(out.size());
    const uint16_t crc = over.crc.value_or(static_cast<uint16_t>(Crc(out.data() + 2, covers - 2)));
    out[0] = static_cast<uint8_t>(crc);
    out[1] = static_cast<uint8_t>(crc >> 8);
    return out;
}

// Archive header (type 0x73): two reserved fields, then the cipher version if flag 0x0200.
inline Bytes ArchiveHead(uint16_t flags = 0, std::optional<uint8_t> cipherVersion = {},
                         HeadOverrides over = {}) {
    Bytes body;
    PutU16(body, 0);
    PutU32(body, 0);
    if (cipherVersion) body.push_back(*cipherVersion);
    return Block(0x73, flags, body, over);
}

inline Bytes EndBlock(uint16_t flags = 0) { return Block(0x7B, flags, {}); }

// Fields of a file header (0x74) or sub-block (0x7A), laid out at their offsets.
struct FileFields {
    uint8_t type = 0x74;
    uint16_t flags = 0;
    uint32_t packLow = 0;
    uint32_t unpLow = 0;
    uint8_t hostOs = 2;
    uint32_t fileCrc = 0;
    uint32_t dosTime = 0x58B15410;  // 2024-05-17 10:32:32
    uint8_t unpVersion = UNP_VERSION_29;
    uint8_t method = 0x30;
    uint32_t attributes = 0x20;
    std::optional<uint32_t> packHigh;  // written when set (flag 0x0100 is the test's business)
    std::optional<uint32_t> unpHigh;
    Bytes name;
    Bytes tail;  // sub-data, salt, extended times, file comment: whatever follows the name
    HeadOverrides over;
};

inline Bytes FileBlock(const FileFields& f) {
    Bytes body;
    PutU32(body, f.packLow);
    PutU32(body, f.unpLow);
    body.push_back(f.hostOs);
    PutU32(body, f.fileCrc);
    PutU32(body, f.dosTime);
    body.push_back(f.unpVersion);
    body.push_back(f.method);
    PutU16(body, static_cast<uint32_t>(f.name.size()));
    PutU32(body, f.attributes);
    if (f.packHigh) PutU32(body, *f.packHigh);
    if (f.unpHigh) PutU32(body, *f.unpHigh);
    Append(body, f.name);
    Append(body, f.tail);
    return Block(f.type, f.flags, body, f.over);
}

inline Bytes NameBytes(const std::string& name) { return Bytes(name.begin(), name.end()); }

// A stored file entry with its data behind the header.
inline Bytes StoredFile(const std::string& name, const std::string& data, uint16_t flags = 0) {
    FileFields f;
    f.flags = flags;
    f.packLow = f.unpLow = static_cast<uint32_t>(data.size());
    f.fileCrc = Crc(data);
    f.name = NameBytes(name);
    Bytes out = FileBlock(f);
    PutText(out, data);
    return out;
}

// A stored sub-block with its data behind the header.
inline Bytes StoredSub(const std::string& name, const std::string& data, uint32_t attributes = 0,
                       std::optional<uint32_t> crc = {}) {
    FileFields f;
    f.type = 0x7A;
    f.packLow = f.unpLow = static_cast<uint32_t>(data.size());
    f.fileCrc = crc.value_or(Crc(data));
    f.name = NameBytes(name);
    f.attributes = attributes;
    Bytes out = FileBlock(f);
    PutText(out, data);
    return out;
}

// signature + parts, in order.
inline Bytes Archive(std::initializer_list<Bytes> parts) {
    Bytes out = kSignature;
    for (const Bytes& part : parts) Append(out, part);
    return out;
}

// A folder with the test's files; the reader tests open archives written here.
class ArchiveFiles {
public:
    ArchiveFiles() { ResetRun(); }

    std::string Write(const Bytes& bytes, const std::string& name = "test.kvo") {
        const std::string path = folder.Name(name);
        std::ofstream out(std::filesystem::path(folder.Root()) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    const TempFolder& Folder() const { return folder; }

private:
    TempFolder folder;
};

// The error lines the run showed.
inline std::vector<std::string> Errors() { return TheUi().Texts(LineKind::Error); }
inline int RecordedCode() { return static_cast<int>(g_errorReport.exitCode); }
