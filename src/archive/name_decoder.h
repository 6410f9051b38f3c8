// archive/name_decoder.h - decodes the compact UTF-16 form of an archived name.
//
// The encoded bytes refer back to the narrow name stored before them in the same name field, so
// a name that is mostly plain letters costs little more than its narrow form (the item kinds are in
// archive/format.h). The decoder never reads outside the bytes it is given: a data byte past the
// encoded part and a name-field byte past the field read as 0.
#pragma once

#include <cstdint>

#include "platform/base.h"

struct NameDecoder {
    uint8_t flags = 0;  // current flag byte, consumed from the top
    int flagBits = 0;   // flag bits not yet consumed

    // Decodes `encodedLength` bytes at `encoded` into at most `capacity` units of `out` (capacity >
    // 0), always terminated. `nameField` holds `nameFieldSize` bytes: the narrow name, its zero and
    // the encoded part. Returns the number of units before the terminator. Clears the state first.
    int DecodeName(const uint8_t* nameField, int nameFieldSize, const uint8_t* encoded,
                   int encodedLength, WideChar* out, int capacity);
};
