// archive/name_decoder.cpp - decodes the compact UTF-16 form of an archived name.
#include "archive/name_decoder.h"

#include "archive/format.h"

// Rebuilds a UTF-16 name from its compact encoding until the encoded bytes run out or `out` is
// full. Each unit comes either from the encoded bytes or from the narrow-name byte at the same
// index. The flag byte and its remaining bit count are reset on entry.
int NameDecoder::DecodeName(const uint8_t* nameField, int nameFieldSize, const uint8_t* encoded,
                            int encodedLength, WideChar* out, int capacity) {
    KVO_ASSERT(capacity > 0);
    flags = 0;
    flagBits = 0;
    auto dataByte = [&](int at) -> unsigned { return at < encodedLength ? encoded[at] : 0u; };
    auto fieldByte = [&](int at) -> unsigned { return at < nameFieldSize ? nameField[at] : 0u; };

    int pos = 0;
    int count = 0;
    // The first encoded byte is the high byte that NAME_ITEM_HIGH and corrected copies place above
    // their low byte.
    const unsigned high = dataByte(pos++);
    while (pos < encodedLength && count < capacity) {
        if (flagBits == 0) {
            flags = static_cast<uint8_t>(dataByte(pos++));
            flagBits = 8;
        }
        // The top two flag bits choose the item kind, and each flag byte covers four items.
        switch (flags >> 6) {
        case NAME_ITEM_LOW:
            out[count++] = static_cast<WideChar>(dataByte(pos++));
            break;
        case NAME_ITEM_HIGH:
            out[count++] = static_cast<WideChar>(dataByte(pos++) + (high << 8));
            break;
        case NAME_ITEM_FULL:
            out[count++] = static_cast<WideChar>(dataByte(pos) + (dataByte(pos + 1) << 8));
            pos += 2;
            break;
        default: {  // NAME_ITEM_COPY
            const unsigned length = dataByte(pos++);
            if (length & NAME_COPY_CORRECTED) {
                const unsigned correction = dataByte(pos++);
                for (unsigned n = (length & 0x7F) + NAME_COPY_MIN; n > 0 && count < capacity; n--) {
                    // A corrected copy adds the correction modulo 256: narrow byte 0x61,
                    // correction 0x20 and high byte 0x04 give unit 0x0481.
                    const unsigned narrow = (fieldByte(count) + correction) & 0xFF;
                    out[count] = static_cast<WideChar>(narrow + (high << 8));
                    count++;
                }
            } else {
                // A length byte of 3 copies 5 narrow bytes.
                for (unsigned n = length + NAME_COPY_MIN; n > 0 && count < capacity; n--) {
                    out[count] = static_cast<WideChar>(fieldByte(count));
                    count++;
                }
            }
            break;
        }
        }
        flags = static_cast<uint8_t>(flags << 2);
        flagBits -= 2;
    }
    // A full buffer gives its last unit up to the terminator.
    if (count >= capacity) count = capacity - 1;
    out[count] = 0;
    return count;
}
