// interaction/string_table.cpp - the string table compiled into programs that have no string
// resource.
#include "interaction/string_table.h"

namespace {

struct StringEntry {
    int id;
    const char* text;
};

constexpr StringEntry STRING_ENTRIES[] = {
#define KVO_STRING_ENTRY(name, id, text) {id, text},
    KVO_STRING_TABLE(KVO_STRING_ENTRY)
#undef KVO_STRING_ENTRY
};

// Every text must fit one LoadText buffer, as it fits a string resource of the module.
constexpr bool AllTextsFit() {
    for (const StringEntry& entry : STRING_ENTRIES) {
        int length = 0;
        while (entry.text[length] != 0) ++length;
        if (length >= STRING_TEXT_LIMIT) return false;
    }
    return true;
}
static_assert(AllTextsFit(), "a string-table text is longer than a LoadText buffer");

}  // namespace

const char* CompiledEnglishText(int id) {
    for (const StringEntry& entry : STRING_ENTRIES) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}
