// pack/archive_name_encoder.h - builds the name field of a file header from a name's two forms.
//
// A name goes into the archive as its narrow OEM form; when that form cannot carry the name
// exactly, the field also carries the UTF-16 name in the compact encoding that refers back to the
// narrow bytes (item kinds in archive/format.h), and the header gets FILE_UNICODE_NAME.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The compact encoding of `wide` against the narrow OEM bytes `narrow` (the bytes that precede the
// zero in the name field): the high byte, then flag bytes each followed by the data of its items.
// Runs that agree with the narrow bytes become copy items; the high byte is the upper byte shared
// by most units that need one.
std::vector<uint8_t> EncodeCompactName(const std::string& narrow, const std::u16string& wide);

struct NameField {
    std::vector<uint8_t> bytes;  // the whole name field
    bool unicode = false;        // the header needs FILE_UNICODE_NAME
};

// The name field for an archived path given as UTF-16 with `\` separators. The narrow form is the
// name converted to the ANSI and then the OEM code page; when converting it back does not give the
// same name, the compact UTF-16 form follows a zero byte. Empty `bytes` when the name is empty or
// either form would not fit a name buffer (PATH_LIMIT, terminator included).
NameField BuildNameField(const std::u16string& name);
