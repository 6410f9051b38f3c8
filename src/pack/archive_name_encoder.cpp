// pack/archive_name_encoder.cpp - builds the name field of a file header from a name's two forms.
#include "pack/archive_name_encoder.h"

#include <array>

#include "archive/format.h"
#include "platform/base.h"
#include "platform/text.h"

namespace {

struct NameItem {
    NameItemKind kind;
    uint8_t data[2];
    int dataSize;
};

uint8_t UpperByte(char16_t unit) { return static_cast<uint8_t>(unit >> 8); }
uint8_t LowByte(char16_t unit) { return static_cast<uint8_t>(unit & 0xFF); }

// The upper byte that most units with a non-zero upper byte share; 0 if there is none.
uint8_t ChooseHighByte(const std::u16string& wide) {
    std::array<int, 256> uses{};
    for (char16_t unit : wide) uses[UpperByte(unit)]++;
    int best = 0;
    for (int high = 1; high < 256; high++) {
        if (uses[high] > uses[best] || (best == 0 && uses[high] > 0)) best = high;
    }
    return static_cast<uint8_t>(best);
}

// Units from `at` on that equal the narrow byte at the same index.
size_t PlainRun(const std::string& narrow, const std::u16string& wide, size_t at) {
    size_t end = at;
    while (end < wide.size() && end < narrow.size() && end - at < NAME_COPY_MAX &&
           wide[end] == static_cast<uint8_t>(narrow[end]))
        end++;
    return end - at;
}

// Units from `at` on that are the narrow byte plus `correction` under the high byte.
size_t CorrectedRun(const std::string& narrow, const std::u16string& wide, size_t at, uint8_t high,
                    uint8_t correction) {
    size_t end = at;
    while (end < wide.size() && end < narrow.size() && end - at < NAME_COPY_MAX &&
           UpperByte(wide[end]) == high &&
           static_cast<uint8_t>(LowByte(wide[end]) - static_cast<uint8_t>(narrow[end])) ==
               correction)
        end++;
    return end - at;
}

}  // namespace

std::vector<uint8_t> EncodeCompactName(const std::string& narrow, const std::u16string& wide) {
    const uint8_t high = ChooseHighByte(wide);
    std::vector<NameItem> items;
    for (size_t at = 0; at < wide.size();) {
        const char16_t unit = wide[at];
        const size_t plain = PlainRun(narrow, wide, at);
        if (plain >= NAME_COPY_MIN) {
            items.push_back({NAME_ITEM_COPY, {static_cast<uint8_t>(plain - NAME_COPY_MIN), 0}, 1});
            at += plain;
            continue;
        }
        if (at < narrow.size() && UpperByte(unit) == high && high != 0) {
            const uint8_t correction =
                static_cast<uint8_t>(LowByte(unit) - static_cast<uint8_t>(narrow[at]));
            const size_t corrected = CorrectedRun(narrow, wide, at, high, correction);
            // Two data bytes: worth it from three units on (two units cost the same as singles).
            if (corrected > NAME_COPY_MIN) {
                const uint8_t length =
                    static_cast<uint8_t>((corrected - NAME_COPY_MIN) | NAME_COPY_CORRECTED);
                items.push_back({NAME_ITEM_COPY, {length, correction}, 2});
                at += corrected;
                continue;
            }
        }
        if (UpperByte(unit) == 0)
            items.push_back({NAME_ITEM_LOW, {LowByte(unit), 0}, 1});
        else if (UpperByte(unit) == high)
            items.push_back({NAME_ITEM_HIGH, {LowByte(unit), 0}, 1});
        else
            items.push_back({NAME_ITEM_FULL, {LowByte(unit), UpperByte(unit)}, 2});
        at++;
    }

    std::vector<uint8_t> out;
    out.push_back(high);
    for (size_t group = 0; group < items.size(); group += 4) {
        uint8_t flags = 0;
        for (size_t k = 0; k < 4; k++) {
            const uint8_t kind = group + k < items.size() ? items[group + k].kind : 0;
            flags = static_cast<uint8_t>(flags | kind << (6 - 2 * k));
        }
        out.push_back(flags);
        for (size_t k = group; k < items.size() && k < group + 4; k++)
            out.insert(out.end(), items[k].data, items[k].data + items[k].dataSize);
    }
    return out;
}

NameField BuildNameField(const std::u16string& name) {
    NameField field;
    if (name.empty() || name.size() >= static_cast<size_t>(PATH_LIMIT)) return field;

    char ansi[PATH_LIMIT];
    if (!WideToAnsi(name.c_str(), ansi, PATH_LIMIT)) return field;
    char oem[PATH_LIMIT];
    AnsiToOem(ansi, oem);
    const std::string narrow(oem);

    // The narrow form carries the name when it converts back to the same UTF-16 name.
    char backAnsi[PATH_LIMIT];
    WideChar backWide[PATH_LIMIT];
    const bool exact = OemToAnsi(oem, backAnsi, PATH_LIMIT) &&
                       AnsiToWide(backAnsi, backWide, PATH_LIMIT) && name == backWide;

    field.bytes.assign(narrow.begin(), narrow.end());
    if (exact) return field;

    field.unicode = true;
    field.bytes.push_back(0);
    const std::vector<uint8_t> encoded = EncodeCompactName(narrow, name);
    field.bytes.insert(field.bytes.end(), encoded.begin(), encoded.end());
    if (field.bytes.size() > static_cast<size_t>(NAME_FIELD_LIMIT)) field.bytes.clear();
    return field;
}
