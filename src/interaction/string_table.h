// interaction/string_table.h - the English string table of the module, ids 100 to 155, defined
// once.
//
// The same list builds the module's string resource (resources/strings.rc, through windres's C
// preprocessor) and the compiled table of the programs that have no resources (CompiledEnglishText).
// A double quote inside a text is written \042: windres and C++ read that escape alike, while each
// has its own spelling for \". The resource compiler reads this header too: everything that is
// C++ stays inside the RC_INVOKED guard.
#pragma once

// X(name, id, text)
#define KVO_STRING_TABLE(X) \
    X(MSG_SELECT_FOLDER, 100, "Select destination folder") \
    X(MSG_EXTRACTING, 101, "Extracting %s") \
    X(MSG_SKIPPING, 102, "Skipping %s") \
    X(MSG_UNEXPECTED_END, 103, "Unexpected end of archive") \
    X(MSG_FILE_HEADER_CORRUPT, 104, "The file \042%s\042 header is corrupt") \
    X(MSG_COMMENT_HEADER_CORRUPT, 105, "The archive comment header is corrupt") \
    X(MSG_COMMENT_CORRUPT, 106, "The archive comment is corrupt") \
    X(MSG_NOT_ENOUGH_MEMORY, 107, "Not enough memory") \
    X(MSG_UNKNOWN_METHOD, 108, "Unknown method in %s") \
    X(MSG_CANNOT_OPEN, 109, "Cannot open %s") \
    X(MSG_CANNOT_CREATE, 110, "Cannot create %s") \
    X(MSG_CANNOT_CREATE_FOLDER, 111, "Cannot create folder %s") \
    X(MSG_ENCRYPTED_CRC_FAILED, 112, "CRC failed in the encrypted file %s (wrong password ?)") \
    X(MSG_CRC_FAILED, 113, "CRC failed in %s") \
    X(MSG_PACKED_CRC_FAILED, 114, "Packed data CRC failed in %s") \
    X(MSG_WRONG_PASSWORD, 115, "Wrong password for %s") \
    X(MSG_WRITE_ERROR, 116, "Write error in the file %s. Probably the disk is full") \
    X(MSG_READ_ERROR, 117, "Read error in the file %s") \
    X(MSG_CLOSE_ERROR, 118, "File close error") \
    X(MSG_VOLUME_ABSENT, 119, "The required volume is absent") \
    X(MSG_UNKNOWN_FORMAT, 120, "The archive is either in unknown format or damaged") \
    X(MSG_EXTRACTING_FROM, 121, "Extracting from %s") \
    X(MSG_NEXT_VOLUME, 123, "Next volume") \
    X(MSG_ARCHIVE_HEADER_CORRUPT, 124, "The archive header is corrupt") \
    X(MSG_CLOSE, 125, "Close") \
    X(MSG_ERROR_CAPTION, 126, "Error") \
    X(MSG_ERRORS_SUMMARY, 127, "Errors encountered while performing the operation\nLook at the information window for more details") \
    X(MSG_BYTES, 128, "bytes") \
    X(MSG_MODIFIED_ON, 129, "modified on") \
    X(MSG_FOLDER_NOT_ACCESSIBLE, 130, "folder is not accessible") \
    X(MSG_CREATE_FAILED_SUMMARY, 131, "Some files could not be created.\nPlease close all applications, reboot Windows and restart this installation") \
    X(MSG_CORRUPT_SUMMARY, 132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation") \
    X(MSG_ALL_FILES, 133, "All files") \
    X(MSG_DEFAULT_TEXT_1, 150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>") \
    X(MSG_DEFAULT_TEXT_2, 151, "<li>Use <b>Browse</b> button to select the destination") \
    X(MSG_DEFAULT_TEXT_3, 152, "folder from the folders tree. It can be also entered") \
    X(MSG_DEFAULT_TEXT_4, 153, "manually.</lI><br><br>") \
    X(MSG_DEFAULT_TEXT_5, 154, "<lI>If the destination folder does not exist, it will be") \
    X(MSG_DEFAULT_TEXT_6, 155, "created automatically before extraction.</lI></ul>")

#ifndef RC_INVOKED

// The ids, by name.
enum MessageId : int {
#define KVO_STRING_ID(name, id, text) name = id,
    KVO_STRING_TABLE(KVO_STRING_ID)
#undef KVO_STRING_ID
};

// The first and the last line of the default installer text.
constexpr int MSG_DEFAULT_TEXT_FIRST = MSG_DEFAULT_TEXT_1;
constexpr int MSG_DEFAULT_TEXT_LAST = MSG_DEFAULT_TEXT_6;

// A string resource holds at most this many bytes of text plus a terminator.
constexpr int STRING_TEXT_LIMIT = 256;

// The English text of id from the compiled table; null when the table has no such id.
const char* CompiledEnglishText(int id);

#endif
