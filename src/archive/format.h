// archive/format.h - the archive format: signature, block types, flags, field layouts, names.
//
// The one definition shared by the reader (src/archive) and the writer (src/pack). An archive is
// the 7-byte signature followed by a chain of blocks. Every block begins with a 7-byte head whose
// first field is the low 16 bits of the CRC-32 of the header bytes from offset 2 on; `headSize`
// counts the whole header, head included, so it is never below BLOCK_HEAD_SIZE. All integers are
// little-endian. A file or sub-block header is followed by `packSize` bytes of data; other blocks
// carry a data area only when HAS_DATA_SIZE is set and then name its size in a u32 at offset 7.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypt/crc32.h"
#include "unpack/lz_format.h"

// ---- Signature and search window ----------------------------------------------------------------

// The signature is "Kvo!" 0x1A 0x07 0x00. Its first byte is kept apart from the other six: the
// module is searched for an appended archive, and if its own code or data held the seven bytes
// together the search would find the module instead of the archive.
constexpr int SIGNATURE_SIZE = 7;
constexpr uint8_t SIGNATURE_FIRST = 'K';
constexpr uint8_t SIGNATURE_REST[SIGNATURE_SIZE - 1] = {'v', 'o', '!', 0x1A, 0x07, 0x00};

inline bool IsSignatureAt(const uint8_t* bytes) {
    if (bytes[0] != SIGNATURE_FIRST) return false;
    for (int i = 1; i < SIGNATURE_SIZE; i++) {
        if (bytes[i] != SIGNATURE_REST[i - 1]) return false;
    }
    return true;
}

inline void CopySignature(uint8_t* out) {
    out[0] = SIGNATURE_FIRST;
    for (int i = 1; i < SIGNATURE_SIZE; i++) out[i] = SIGNATURE_REST[i - 1];
}

// A setup program carries its archive behind the module: the reader looks for the signature in
// the first 512 KiB. After the 7 bytes read at offset 0 it reads one window of 512 KiB less 16 and
// accepts a signature that lies wholly inside it, so the last offset found is 524,272.
constexpr int SFX_SEARCH_BUFFER = 512 * 1024;
constexpr int SFX_SEARCH_READ = SFX_SEARCH_BUFFER - 16;
constexpr int64_t SFX_LAST_OFFSET = SIGNATURE_SIZE + SFX_SEARCH_READ - SIGNATURE_SIZE;

// ---- Common block head --------------------------------------------------------------------------

constexpr int BLOCK_HEAD_SIZE = 7;
constexpr int HEAD_CRC_OFFSET = 0;
constexpr int HEAD_TYPE_OFFSET = 2;
constexpr int HEAD_FLAGS_OFFSET = 3;
constexpr int HEAD_SIZE_OFFSET = 5;
// Offset of the u32 data size of blocks without a size field of their own.
constexpr int HEAD_DATA_SIZE_OFFSET = 7;

// Flag common to every block type.
constexpr uint16_t HAS_DATA_SIZE = 0x8000;

// ---- Block types --------------------------------------------------------------------------------

constexpr uint8_t BLOCK_ARCHIVE = 0x73;
constexpr uint8_t BLOCK_FILE = 0x74;
constexpr uint8_t BLOCK_OLD_COMMENT = 0x75;
constexpr uint8_t BLOCK_OLD_AUTHENTICITY = 0x76;
constexpr uint8_t BLOCK_AUTHENTICITY = 0x79;
constexpr uint8_t BLOCK_SUB = 0x7A;
constexpr uint8_t BLOCK_END = 0x7B;

// An old-layout comment block (and an archive header with ARC_OLD_COMMENT) is read and checked
// only over its first 13 bytes.
constexpr int OLD_COMMENT_CHECKED_SIZE = 13;

// ---- Archive header -----------------------------------------------------------------------------

// Head, u16 reserved, u32 reserved; one more byte when ARC_HAS_CIPHER_VERSION is set.
constexpr int ARCHIVE_HEAD_SIZE = 13;
constexpr int ARCHIVE_HEAD_CIPHER_SIZE = 14;
constexpr int ARCHIVE_RESERVED1_OFFSET = 7;
constexpr int ARCHIVE_RESERVED2_OFFSET = 9;
constexpr int ARCHIVE_CIPHER_OFFSET = 13;

constexpr uint16_t ARC_IS_VOLUME = 0x0001;
constexpr uint16_t ARC_OLD_COMMENT = 0x0002;
constexpr uint16_t ARC_IS_SOLID = 0x0008;
constexpr uint16_t ARC_NEW_NAMES = 0x0010;
constexpr uint16_t ARC_HEADERS_ENCRYPTED = 0x0080;
constexpr uint16_t ARC_HAS_CIPHER_VERSION = 0x0200;

// Cipher versions from this value on are refused ('%').
constexpr uint8_t CIPHER_VERSION_TOO_NEW = 37;

// Blocks that start at least this far behind the signature are encrypted in an archive with
// ARC_HEADERS_ENCRYPTED: signature plus the plain 13-byte archive header.
constexpr int ENCRYPTED_HEADERS_FROM = SIGNATURE_SIZE + ARCHIVE_HEAD_SIZE;

// ---- File header and sub-block ------------------------------------------------------------------

constexpr int FILE_PACK_SIZE_OFFSET = 7;
constexpr int FILE_UNP_SIZE_OFFSET = 11;
constexpr int FILE_HOST_OS_OFFSET = 15;
constexpr int FILE_CRC_OFFSET = 16;
constexpr int FILE_DOS_TIME_OFFSET = 20;
constexpr int FILE_UNP_VERSION_OFFSET = 24;
constexpr int FILE_METHOD_OFFSET = 25;
constexpr int FILE_NAME_SIZE_OFFSET = 26;
constexpr int FILE_ATTRIBUTES_OFFSET = 28;
// Fixed part before the optional high size words and the name field.
constexpr int FILE_HEAD_FIXED_SIZE = 32;
// The two high size words of FILE_64BIT_SIZES.
constexpr int FILE_HIGH_SIZES_SIZE = 8;

constexpr uint16_t FILE_CONT_PREV = 0x0001;
constexpr uint16_t FILE_CONT_NEXT = 0x0002;
constexpr uint16_t FILE_ENCRYPTED = 0x0004;
constexpr uint16_t FILE_HAS_COMMENT = 0x0008;
constexpr uint16_t FILE_SOLID = 0x0010;
// Three-bit dictionary field; all three bits set mark a folder.
constexpr uint16_t FILE_DICT_FIELD = 0x00E0;
constexpr uint16_t FILE_64BIT_SIZES = 0x0100;
constexpr uint16_t FILE_UNICODE_NAME = 0x0200;
constexpr uint16_t FILE_HAS_SALT = 0x0400;
constexpr uint16_t FILE_OLD_VERSION = 0x0800;
constexpr uint16_t FILE_EXT_TIMES = 0x1000;

// Without FILE_64BIT_SIZES an unpacked size of 0xFFFFFFFF means "not known"; the reader keeps it as
// this 64-bit value (low word 0, high word 0x7FFFFFFF).
constexpr uint32_t UNKNOWN_UNP_SIZE32 = 0xFFFFFFFFu;
constexpr int64_t UNKNOWN_UNP_SIZE = int64_t{0x7FFFFFFF} << 32;

// Only this many bytes of a name field are used.
constexpr int NAME_FIELD_LIMIT = 4095;

// Host systems that write the attribute word: 0, 1 and 2 are Windows-style.
constexpr uint8_t HOST_MSDOS = 0;
constexpr uint8_t HOST_OS2 = 1;
constexpr uint8_t HOST_WINDOWS = 2;
constexpr uint8_t HOST_UNIX = 3;
constexpr uint8_t HOST_MACOS = 4;
constexpr uint8_t HOST_BEOS = 5;
constexpr uint8_t HOST_LAST_WINDOWS_STYLE = HOST_WINDOWS;
// Host values from this one on are unknown; their attribute word is replaced when read.
constexpr uint8_t HOST_FIRST_UNKNOWN = 6;

// Windows-style attribute bits the reader looks at.
constexpr uint32_t ATTR_READONLY = 0x01;
constexpr uint32_t ATTR_VOLUME_LABEL = 0x08;
constexpr uint32_t ATTR_DIRECTORY = 0x10;
constexpr uint32_t ATTR_ARCHIVE = 0x20;

// Unix mode bits written by an archiver on a Unix host (host 3).
constexpr uint32_t UNIX_TYPE_MASK = 0170000;
constexpr uint32_t UNIX_TYPE_DIRECTORY = 0040000;
constexpr uint32_t UNIX_TYPE_REGULAR = 0100000;
constexpr uint32_t UNIX_PERMISSION_MASK = 07777;

// Packing methods: 0x30 stores, 0x31..0x35 pack (fastest..best).
constexpr uint8_t METHOD_STORE = 0x30;
constexpr uint8_t METHOD_FASTEST = 0x31;
constexpr uint8_t METHOD_BEST = 0x35;

// Versions needed to unpack: the LZ format's two versions, UNP_VERSION_29 and UNP_VERSION_36, are
// defined with the stream (unpack/lz_format.h). Older versions appear on stored entries of other
// archivers.
constexpr uint8_t UNP_VERSION_STORED = 20;
// Below this version an entry with attribute bit 0x10 is a folder even without FILE_DICT_FIELD,
// and a split part carries no packed-data CRC.
constexpr uint8_t UNP_VERSION_MODERN = 20;

// ---- Extended times -----------------------------------------------------------------------------

// A u16 of four 4-bit groups, modification time in the top group, then creation, access and
// archiving time. In each group:
constexpr unsigned EXT_TIME_PRESENT = 0x8;
constexpr unsigned EXT_TIME_ODD_SECOND = 0x4;
constexpr unsigned EXT_TIME_EXTRA_BYTES = 0x3;
constexpr int EXT_TIME_GROUPS = 4;
// Group index of the modification time, whose DOS time is the header's own `dosTime`.
constexpr int EXT_TIME_MODIFIED = 0;
// Shift of group g in the u16.
constexpr int ExtTimeShift(int group) { return 12 - 4 * group; }
// The extra bytes are the 100-ns remainder, least significant byte first, aligned to the top of 24
// bits: n bytes give bits (24 - 8n)..23.
constexpr int EXT_TIME_REMAINDER_BITS = 24;

// ---- End of archive -----------------------------------------------------------------------------

constexpr uint16_t END_MORE_VOLUMES = 0x0001;
constexpr uint16_t END_HAS_DATA_CRC = 0x0002;
constexpr uint16_t END_ZERO_TAIL = 0x0004;
constexpr uint16_t END_HAS_VOLUME_NUMBER = 0x0008;
constexpr int END_ZERO_TAIL_SIZE = 7;

// ---- Sub-block names (compared case-sensitively) ------------------------------------------------

constexpr const char SUB_COMMENT[] = "CMT";
constexpr const char SUB_SECURITY[] = "ACL";
constexpr const char SUB_STREAM[] = "STM";
constexpr const char SUB_AUTHENTICITY[] = "AV";
constexpr const char SUB_RECOVERY[] = "RR";

// Attribute bit of a "CMT" sub-block: the text is UTF-16 little-endian rather than narrow.
constexpr uint32_t COMMENT_IS_UTF16 = 0x1;

// ---- Compact Unicode names ----------------------------------------------------------------------

// A name field with FILE_UNICODE_NAME and a zero byte holds the narrow name, the zero, then one
// "high byte" and a sequence of flag bytes, each followed by the data of up to four items whose
// 2-bit kinds it holds, most significant pair first.
enum NameItemKind : uint8_t {
    NAME_ITEM_LOW = 0,   // 1 byte b: unit b
    NAME_ITEM_HIGH = 1,  // 1 byte b: unit b + 256 * high byte
    NAME_ITEM_FULL = 2,  // 2 bytes lo, hi: unit lo + 256 * hi
    NAME_ITEM_COPY = 3,  // 1 byte L (+ 1 byte C if L has NAME_COPY_CORRECTED): L + 2 units
};
constexpr uint8_t NAME_COPY_CORRECTED = 0x80;
constexpr int NAME_COPY_MIN = 2;
// Longest run one copy item covers: 0x7F + 2.
constexpr int NAME_COPY_MAX = 0x7F + NAME_COPY_MIN;

// ---- Header CRC ---------------------------------------------------------------------------------

// The 16-bit header check over `size` header bytes starting at the head (the CRC covers them from
// offset 2 on). The caller guarantees size >= HEAD_TYPE_OFFSET.
inline uint16_t HeaderCrc(const uint8_t* header, size_t size) {
    return static_cast<uint16_t>(
        ~Crc32Update(CRC32_INIT, header + HEAD_TYPE_OFFSET, size - HEAD_TYPE_OFFSET));
}
