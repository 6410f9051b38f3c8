// pack/archive_writer.cpp - writes an archive: signature, archive header, entries, comment, end.
#include "pack/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "crypt/crc32.h"
#include "crypt/wipe.h"
#include "pack/aes_encrypt.h"
#include "pack/archive_name_encoder.h"
#include "platform/disk_file.h"

namespace {

// A multiple of the cipher block, so that a stored file is encrypted piece by piece.
constexpr int COPY_BUFFER_SIZE = 1 << 16;
// A full copy buffer therefore encrypts without padding; only the final short read of a file is
// padded.
static_assert(COPY_BUFFER_SIZE % AES_BLOCK_BYTES == 0);

// Encrypted entries and headers are written in the form of unpack version 36 (keys derived
// with keepInput true).
constexpr uint8_t CIPHER_VERSION = UNP_VERSION_36;

}  // namespace

// `out` starts at the caller's file and is replaced by each new volume that StartNextVolume opens.
ArchiveWriter::ArchiveWriter(DiskFile& archiveFile) : out(&archiveFile) {}

ArchiveWriter::~ArchiveWriter() {
    // The password copy made in Begin is cleared so it does not stay in memory after the writer is
    // gone.
    WipeSecret(password, sizeof password);
}

void ArchiveWriter::WriteBytes(const std::vector<uint8_t>& bytes) {
    out->Write(bytes.data(), static_cast<int>(bytes.size()));
}

void ArchiveWriter::SplitIntoVolumes(uint64_t sizeBytes, bool newNames, NextVolumeFile next) {
    // A volume size of 0 means no splitting, as RoomLeft shows. This must be called before Begin,
    // because Begin writes `archiveFlags` into the first archive header.
    volumeBytes = sizeBytes;
    nextVolume = std::move(next);
    archiveFlags |= ARC_IS_VOLUME | (newNames ? ARC_NEW_NAMES : 0);
}

void ArchiveWriter::Begin(uint16_t flags, const EncryptionSettings& encryption) {
    // `password` keeps room for its terminator; strncpy copies at most one byte less than the
    // buffer.
    KVO_ASSERT(strlen(encryption.password) < sizeof password);
    strncpy(password, encryption.password, sizeof password - 1);
    // Headers are encrypted only when data is also encrypted.
    encryptHeaders = encryption.headers && EncryptsData();
    archiveFlags |= flags;
    if (encryptHeaders) archiveFlags |= ARC_HEADERS_ENCRYPTED | ARC_HAS_CIPHER_VERSION;
    // The archive is appended after whatever the file already holds.
    out->Seek(0, SeekOrigin::END);
    WriteArchiveStart();
}

void ArchiveWriter::WriteArchiveStart() {
    uint8_t signature[SIGNATURE_SIZE];
    CopySignature(signature);
    out->Write(signature, SIGNATURE_SIZE);
    // A fresh volume holds no blocks yet, so MakeRoom will not give it up for another one.
    volumeHasBlocks = false;
    if (!encryptHeaders) {
        WriteBytes(EncodeArchiveHeader(archiveFlags));
        return;
    }
    // The header encoder writes the plain 13-byte form; the cipher version byte follows it and
    // the size and CRC are made again over the 14 bytes.
    std::vector<uint8_t> header = EncodeArchiveHeader(archiveFlags);
    header.push_back(CIPHER_VERSION);
    // The cipher version byte makes the header 14 bytes, so the size's high byte is 0. The CRC
    // must be recomputed because both the size and the length changed.
    header[HEAD_SIZE_OFFSET] = static_cast<uint8_t>(header.size());
    header[HEAD_SIZE_OFFSET + 1] = 0;
    const uint16_t crc = HeaderCrc(header.data(), header.size());
    header[HEAD_CRC_OFFSET] = static_cast<uint8_t>(crc);
    header[HEAD_CRC_OFFSET + 1] = static_cast<uint8_t>(crc >> 8);
    WriteBytes(header);
}

uint64_t ArchiveWriter::StoredHeaderSize(size_t plainBytes) const {
    // An encrypted header is stored as its salt followed by the text padded to whole cipher
    // blocks.
    return encryptHeaders ? SALT_BYTES + EncryptedSize(plainBytes) : plainBytes;
}

uint64_t ArchiveWriter::RoomLeft() {
    if (volumeBytes == 0) return UINT64_MAX;
    // The end header that closes a full volume is always reserved, so StartNextVolume can still
    // write it. The room is the limit minus the current position minus that header, or 0 once past
    // the limit.
    const uint64_t used = static_cast<uint64_t>(out->Tell()) +
                          StoredHeaderSize(EncodeEndHeader(END_MORE_VOLUMES).size());
    return used < volumeBytes ? volumeBytes - used : 0;
}

bool ArchiveWriter::MakeRoom(uint64_t bytes) {
    if (bytes <= RoomLeft()) return true;
    // Moving on only helps when the current volume already holds blocks; an empty volume has as
    // much room as the next one would.
    if (volumeHasBlocks && !StartNextVolume()) return false;
    if (bytes <= RoomLeft()) return true;
    // Reaching this point means the request does not fit even a fresh volume.
    lastError = "the volume size " + std::to_string(volumeBytes) + " leaves no room for " +
                std::to_string(bytes) + " bytes of headers and data";
    return false;
}

bool ArchiveWriter::StartNextVolume() {
    // This uses space RoomLeft kept free, and it marks that more volumes follow.
    WriteHeader(EncodeEndHeader(END_MORE_VOLUMES), nullptr);
    DiskFile* next = nextVolume ? nextVolume() : nullptr;
    if (next == nullptr) {
        lastError = "cannot create the next volume";
        return false;
    }
    out = next;
    out->Seek(0, SeekOrigin::END);
    // Each volume starts with its own signature and archive header, carrying the same
    // `archiveFlags`.
    WriteArchiveStart();
    return true;
}

bool ArchiveWriter::BeginData(const FileHeaderFields& fields) {
    parts.fields = fields;
    // Every part's header has the size of the first: the parts' sizes never need more bits than
    // the whole entry's.
    parts.fields.force64BitSizes |= fields.packSize > 0xFFFFFFFFu;
    // `totalLeft` counts the entry's bytes still to be written across all its parts.
    parts.totalLeft = fields.packSize;
    return BeginPart();
}

bool ArchiveWriter::BeginPart() {
    FileHeaderFields& fields = parts.fields;
    // The header is measured with the whole remainder as its size. Forcing 64-bit sizes in
    // BeginData keeps the header written below at that measured length, even after `packSize` is
    // lowered.
    fields.packSize = parts.totalLeft;
    const std::vector<uint8_t> whole = EncodeFileHeader(fields);
    if (whole.empty()) {
        lastError = "header too large";
        return false;
    }
    const bool encrypted = (fields.flags & FILE_ENCRYPTED) != 0;
    const uint64_t headerBytes = StoredHeaderSize(whole.size());
    // Room is required for at least one data byte, or one cipher block when encrypted, so no part
    // is a header alone. An empty entry needs none.
    const uint64_t leastData = parts.totalLeft == 0 ? 0 : encrypted ? AES_BLOCK_BYTES : 1;
    if (!MakeRoom(headerBytes + leastData)) return false;
    // This cannot underflow: MakeRoom just guaranteed at least headerBytes + leastData.
    const uint64_t room = RoomLeft() - headerBytes;
    if (parts.totalLeft > room) {
        // Encrypted parts end on a cipher block, so that every part decrypts on its own blocks.
        fields.packSize = encrypted ? room - room % AES_BLOCK_BYTES : room;
        fields.flags |= FILE_CONT_NEXT;
    } else {
        // `parts.fields` is shared by all parts, so a flag set for an earlier part must be cleared
        // for the last one.
        fields.flags &= ~FILE_CONT_NEXT;
    }
    parts.partLeft = fields.packSize;
    parts.partCrc = CRC32_INIT;
    parts.writtenCrc = fields.fileCrc;
    // `partCrc` runs over this part's stored bytes, and `writtenCrc` is what its header holds now.
    // `headerAt` lets RewritePartHeader find the header again.
    parts.headerAt = out->Tell();
    // The data salt is passed in, so an encrypted file header uses the same salt as the file's
    // data.
    return WriteHeader(EncodeFileHeader(fields), fields.hasSalt ? fields.salt : nullptr);
}

bool ArchiveWriter::PutData(const uint8_t* data, size_t size) {
    while (size > 0) {
        if (parts.partLeft == 0) {
            KVO_ASSERT((parts.fields.flags & FILE_CONT_NEXT) != 0);
            // A full part gets its own CRC, finished by inversion, and the next part is marked as
            // a continuation. The next part starts in a new volume.
            RewritePartHeader(~parts.partCrc);
            parts.fields.flags |= FILE_CONT_PREV;
            if (!StartNextVolume() || !BeginPart()) return false;
            continue;
        }
        // A piece never crosses the end of the current part.
        const size_t piece = std::min<uint64_t>(size, parts.partLeft);
        for (size_t at = 0; at < piece; at += COPY_BUFFER_SIZE) {
            const size_t chunk = std::min<size_t>(COPY_BUFFER_SIZE, piece - at);
            // Writing in chunks of at most COPY_BUFFER_SIZE keeps each length within the int that
            // Write takes.
            out->Write(data + at, static_cast<int>(chunk));
        }
        parts.partCrc = Crc32Update(parts.partCrc, data, piece);
        parts.partLeft -= piece;
        parts.totalLeft -= piece;
        data += piece;
        size -= piece;
    }
    return true;
}

void ArchiveWriter::RewritePartHeader(uint32_t crc) {
    // If the header already holds this CRC, the seek and rewrite are skipped.
    if (crc == parts.writtenCrc) return;
    parts.fields.fileCrc = crc;
    parts.writtenCrc = crc;
    const int64_t endAt = out->Tell();
    // The position is saved, the header is rewritten in place, and the file returns to the end so
    // later writes append.
    out->Seek(parts.headerAt, SeekOrigin::BEGIN);
    // Same size as before, and with the same salt the key comes from the cache.
    WriteHeader(EncodeFileHeader(parts.fields), parts.fields.hasSalt ? parts.fields.salt : nullptr);
    out->Seek(endAt, SeekOrigin::BEGIN);
}

void ArchiveWriter::EndData(uint32_t fileCrc) {
    KVO_ASSERT(parts.totalLeft == 0);
    // The last part, or the only one, gets the whole file's CRC; earlier parts got their own part
    // CRC in PutData.
    RewritePartHeader(fileCrc);
}

bool ArchiveWriter::WriteHeader(const std::vector<uint8_t>& header, const uint8_t* dataSalt) {
    if (header.empty()) {
        lastError = "header too large";
        return false;
    }
    // The volume is marked used first, so that later MakeRoom calls may move on to the next
    // volume.
    volumeHasBlocks = true;
    if (!encryptHeaders) {
        WriteBytes(header);
        return true;
    }
    uint8_t salt[SALT_BYTES];
    if (dataSalt != nullptr) {
        memcpy(salt, dataSalt, SALT_BYTES);
    } else {
        // Headers without a data salt, such as folders and end headers, each get a fresh random
        // salt.
        RandomSalt(salt);
    }
    WriteBytes(EncryptHeader(header, password, salt, CIPHER_VERSION));
    return true;
}

void ArchiveWriter::PrepareEncryptedData(FileHeaderFields& fields) {
    fields.flags |= FILE_ENCRYPTED;
    fields.unpVersion = CIPHER_VERSION;
    fields.hasSalt = true;
    RandomSalt(fields.salt);
    // The stored size is rounded up to whole cipher blocks.
    fields.packSize = EncryptedSize(fields.packSize);
}

void ArchiveWriter::EncryptData(const FileHeaderFields& fields, std::vector<uint8_t>& data) {
    // The data is padded with zeros to whole cipher blocks before being encrypted in place.
    data.resize(EncryptedSize(data.size()), 0);
    DerivedKey derived = DeriveEncryptionKey(password, fields.salt, CIPHER_VERSION);
    AesEncryptor encryptor;
    StartEncryption(encryptor, derived);
    // The derived key is wiped as soon as the encryptor holds it.
    WipeSecret(&derived, sizeof derived);
    EncryptBlocks(encryptor, data.data(), data.size());
}

bool ArchiveWriter::AddComment(const std::string& text) {
    FileHeaderFields fields;
    fields.type = BLOCK_SUB;
    // The comment is stored unpacked, so its packed and unpacked sizes are both the text length.
    fields.packSize = fields.unpSize = text.size();
    fields.fileCrc = ~Crc32Update(CRC32_INIT, text.data(), text.size());
    fields.unpVersion = UNP_VERSION_29;
    fields.method = METHOD_STORE;
    // The name is SUB_COMMENT without its terminating zero.
    fields.nameField.assign(SUB_COMMENT, SUB_COMMENT + sizeof(SUB_COMMENT) - 1);
    std::vector<uint8_t> data(text.begin(), text.end());
    // Without encrypted headers the comment stays readable: it is the installer script, which
    // the module reads before anything asks for a password.
    if (encryptHeaders && EncryptsEntry(fields.unpSize)) {
        PrepareEncryptedData(fields);
        EncryptData(fields, data);
    }
    const std::vector<uint8_t> header = EncodeFileHeader(fields);
    if (header.empty()) {
        lastError = "comment header too large";
        return false;
    }
    // The comment is read from the first volume alone: it is never cut.
    if (!MakeRoom(StoredHeaderSize(header.size()) + data.size())) return false;
    WriteHeader(header, fields.hasSalt ? fields.salt : nullptr);
    WriteBytes(data);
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
    // Every entry gets the extended-time field for its modification time.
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
    const std::vector<uint8_t> header = EncodeFileHeader(fields);
    // An empty header skips MakeRoom, so WriteHeader reports it as too large.
    if (!header.empty() && !MakeRoom(StoredHeaderSize(header.size()))) return false;
    return WriteHeader(header, nullptr);
}

bool ArchiveWriter::AddStoredFile(const EntryInfo& info, DiskFile& source) {
    FileHeaderFields fields;
    if (!PrepareHeader(info, fields)) return false;
    fields.unpVersion = UNP_VERSION_STORED;
    fields.method = METHOD_STORE;
    fields.packSize = fields.unpSize = info.size;
    // BeginData forces 64-bit sizes again if encryption pushes `packSize` past 32 bits.
    fields.force64BitSizes = info.size > 0xFFFFFFFFu;
    AesEncryptor encryptor;
    const bool encrypted = EncryptsEntry(info.size);
    if (encrypted) {
        PrepareEncryptedData(fields);
        DerivedKey derived = DeriveEncryptionKey(password, fields.salt, CIPHER_VERSION);
        // One encryptor is set up before the copy loop and used for every piece of the file.
        StartEncryption(encryptor, derived);
        WipeSecret(&derived, sizeof derived);
    }
    if (!BeginData(fields)) return false;

    std::vector<uint8_t> buffer(COPY_BUFFER_SIZE);
    uint32_t crc = CRC32_INIT;
    uint64_t copied = 0;
    while (copied < info.size) {
        const uint64_t left = info.size - copied;
        const int want = left < buffer.size() ? static_cast<int>(left) : COPY_BUFFER_SIZE;
        const int got = source.Read(buffer.data(), want);
        // A short or failed read ends the loop; the size check below catches the mismatch.
        if (got <= 0) break;
        // The CRC is taken over the plain bytes, before encryption.
        crc = Crc32Update(crc, buffer.data(), got);
        copied += static_cast<uint64_t>(got);
        int stored = got;
        if (encrypted) {
            // Only the last piece can be short; it is padded with zeros to a whole block.
            stored = static_cast<int>(EncryptedSize(static_cast<size_t>(got)));
            std::fill(buffer.begin() + got, buffer.begin() + stored, 0);
            EncryptBlocks(encryptor, buffer.data(), static_cast<size_t>(stored));
        }
        if (!PutData(buffer.data(), static_cast<size_t>(stored))) return false;
    }
    uint8_t probe;
    // The probe read detects a file that grew; `copied` detects one that shrank.
    if (copied != info.size || source.Read(&probe, 1) != 0) {
        // The header already promised info.size bytes: the archive cannot be finished as it is.
        lastError = "the file changed while it was being read";
        return false;
    }
    // Inverting the running value finishes the CRC-32.
    EndData(~crc);
    return true;
}

bool ArchiveWriter::WriteEntry(const EntryInfo& info, uint8_t method, uint8_t unpVersion,
                               uint16_t extraFlags, uint32_t fileCrc, std::vector<uint8_t>& data) {
    FileHeaderFields fields;
    if (!PrepareHeader(info, fields)) return false;
    fields.flags = extraFlags;
    fields.unpVersion = unpVersion;
    fields.method = method;
    // `packSize` is the packed length; PrepareEncryptedData then rounds it up and EncryptData pads
    // the data to match.
    fields.packSize = data.size();
    fields.unpSize = info.size;
    fields.fileCrc = fileCrc;
    if (EncryptsEntry(info.size)) {
        PrepareEncryptedData(fields);
        EncryptData(fields, data);
    }
    if (!BeginData(fields) || !PutData(data.data(), data.size())) return false;
    EndData(fields.fileCrc);
    return true;
}

bool ArchiveWriter::AddPackedFile(const EntryInfo& info, PackedData& data) {
    return WriteEntry(info, data.method, data.unpVersion, data.extraFlags, data.fileCrc,
                      data.bytes);
}

bool ReadWholeSource(DiskFile& source, uint64_t size, std::vector<uint8_t>& data) {
    // The whole file is held in memory at once.
    data.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < data.size()) {
        const size_t piece = std::min<size_t>(COPY_BUFFER_SIZE, data.size() - got);
        const int read = source.Read(data.data() + got, static_cast<int>(piece));
        if (read <= 0) break;
        got += static_cast<size_t>(read);
    }
    uint8_t probe;
    // This succeeds only when exactly `size` bytes were read and no more remain.
    return got == data.size() && source.Read(&probe, 1) == 0;
}

bool ArchiveWriter::AddFile(const EntryInfo& info, DiskFile& source, const PackSettings& settings) {
    // Entries that are not packed in memory are copied straight from the source.
    if (!PacksInMemory(settings, info.size)) return AddStoredFile(info, source);
    std::vector<uint8_t> data;
    if (!ReadWholeSource(source, info.size, data)) {
        lastError = "the file changed while it was being read";
        return false;
    }
    const uint32_t crc = ~Crc32Update(CRC32_INIT, data.data(), data.size());
    // The packer is created on first use and kept for later files.
    if (!packer) packer = std::make_unique<EntryPacker>();
    PackedData packed;
    packer->Pack(std::move(data), crc, settings, packed);
    return AddPackedFile(info, packed);
}

void ArchiveWriter::Finish() {
    // This closes the last volume with an end header that sets no flags. It passes through
    // WriteHeader, so it is encrypted when headers are.
    WriteHeader(EncodeEndHeader(0), nullptr);
}
