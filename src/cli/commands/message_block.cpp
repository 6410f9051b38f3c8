// cli/commands/message_block.cpp - translation templates and the message block of a setup program.
#include "cli/commands/message_block.h"

#include <cstdio>
#include <cstring>

#include "archive/format.h"
#include "cli/commands/dialog_texts.h"
#include "cli/commands/input_file.h"
#include "interaction/string_table.h"
#include "ui/message_catalog.h"

namespace {

// Pairs a string-table id with its English text, for the template's string entries.
struct StringText {
    int id;
    const char* text;
};

// KVO_STRING_TABLE expands KVO_TEMPLATE_STRING once per string, giving one {id, text} element per
// table entry, in table order.
constexpr StringText STRING_TEXTS[] = {
#define KVO_TEMPLATE_STRING(name, id, text) {id, text},
    KVO_STRING_TABLE(KVO_TEMPLATE_STRING)
#undef KVO_TEMPLATE_STRING
};

// The text as an entry writes it: quotes, backslashes and control characters escaped.
std::string Escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; p++) {
        // Only these five characters are escaped. Every other byte, UTF-8 included, passes through
        // unchanged.
        switch (*p) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

void AddEntry(std::string& out, const std::string& place, const char* text, const char* context,
              TextKind kind, const char* translation) {
    char key[16];
    // %08x pads the key to eight hex digits, so 0x1a2b becomes 00001a2b. The entry line is the
    // key, =, then the escaped translation in quotes.
    snprintf(key, sizeof key, "%08x", TranslationKey(text, context, kind));
    out += "# " + place + "\n" + key + "=\"" + Escaped(translation) + "\"\n";
}

// The module's search for its block already stops at the first six bytes of the signature.
bool HoldsSignature(const std::vector<uint8_t>& bytes) {
    // The loop bound keeps each comparison inside bytes. The first byte is matched against
    // SIGNATURE_FIRST and the next PROBE - 1 bytes against SIGNATURE_REST, SIGNATURE_SIZE - 1
    // bytes in all.
    constexpr size_t PROBE = SIGNATURE_SIZE - 1;
    for (size_t i = 0; i + PROBE <= bytes.size(); i++)
        if (bytes[i] == SIGNATURE_FIRST && memcmp(&bytes[i + 1], SIGNATURE_REST, PROBE - 1) == 0)
            return true;
    return false;
}

bool HoldsMarker(const std::vector<uint8_t>& bytes) {
    const std::string marker = MessageMarker();
    // Any offset where a whole marker fits is checked, not just the start of the block.
    for (size_t i = 0; i + marker.size() <= bytes.size(); i++)
        if (IsMessageMarkerAt(reinterpret_cast<const char*>(&bytes[i]))) return true;
    return false;
}

}  // namespace

std::string MessageTemplate(bool layoutEntries) {
    std::string out = std::string(MessageMarker()) + " Zovex SFX: the module's texts\n";
    for (const StringText& s : STRING_TEXTS)
        AddEntry(out, "string " + std::to_string(s.id), s.text, nullptr, TextKind::String, s.text);
    std::vector<std::string> seen;
    for (size_t i = 0; i < DIALOG_TEXT_COUNT; i++) {
        const DialogText& d = DIALOG_TEXTS[i];
        // A text that a dialog shows twice has one key: one entry translates both.
        const std::string id = std::string(d.dialog) + '\n' + d.text;
        bool repeated = false;
        for (const std::string& s : seen)
            repeated = repeated || s == id;
        // A repeated dialog and text pair is written once, at its first place.
        if (repeated) continue;
        seen.push_back(id);
        AddEntry(out, std::string(d.dialog) + ", " + d.place, d.text, d.dialog, TextKind::Dialog,
                 d.text);
    }
    if (layoutEntries) {
        std::string last;
        for (size_t i = 0; i < DIALOG_TEXT_COUNT; i++) {
            const DialogText& d = DIALOG_TEXTS[i];
            // One scale entry is written per run of adjacent rows with the same dialog name.
            if (d.dialog == last) continue;
            last = d.dialog;
            // The scale entry's source text is empty, so its key depends on the dialog context and
            // the kind alone.
            AddEntry(out, std::string(d.dialog) + ", size: width percent * height percent", "",
                     d.dialog, TextKind::Dialog, "100*100");
        }
        // LAYOUT_CONTEXT serves as both source text and context. The default translation is LTR.
        AddEntry(out, "every dialog, layout: RTL lays the dialogs out right to left",
                 LAYOUT_CONTEXT, LAYOUT_CONTEXT, TextKind::Dialog, "LTR");
    }
    return out;
}

bool ReadMessageBlockFile(const std::string& fileName, std::vector<uint8_t>& block,
                          std::string& error) {
    std::string bytes;
    const InputRead read = ReadInputFile(fileName, bytes);
    if (read == InputRead::CannotOpen) {
        error = "cannot open the message block " + fileName;
        return false;
    }
    if (read == InputRead::CannotRead) {
        error = "cannot read the message block " + fileName;
        return false;
    }
    // The size check comes after the whole file is read, so an oversized file is read in full
    // before it is refused.
    block.assign(bytes.begin(), bytes.end());
    if (block.size() > static_cast<size_t>(MESSAGE_BLOCK_LIMIT)) {
        error = "the message block " + fileName + " is larger than " +
                std::to_string(MESSAGE_BLOCK_LIMIT) + " bytes";
        return false;
    }
    // A block with no marker is refused before the signature is looked for. The first failed check
    // sets error and ends the call.
    if (!HoldsMarker(block)) {
        error = "the message block " + fileName + " has no marker line " + MessageMarker();
        return false;
    }
    if (HoldsSignature(block)) {
        error = "the message block " + fileName +
                " holds the archive signature: the module would take it for the archive";
        return false;
    }
    return true;
}
