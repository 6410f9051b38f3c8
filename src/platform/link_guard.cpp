// platform/link_guard.cpp - walks an output path prefix by prefix looking for links.
#include "platform/link_guard.h"

#include "platform/file_system.h"
#include "platform/paths.h"

namespace {

template <typename Char>
uint32_t AttributesOf(const Char* text, bool wide) {
    return wide ? GetAttributesByName(nullptr, reinterpret_cast<const WideChar*>(text))
                : GetAttributesByName(reinterpret_cast<const char*>(text), nullptr);
}

// Checks every prefix of text that ends before a separator, then (with checkWhole) the whole
// text, whose attributes go to *whole. Stops at the first prefix that does not exist: nothing
// below it can be a link, and the whole text does not exist either.
template <typename Char>
bool CrossesLink(const Char* text, bool wide, bool checkWhole, uint32_t* whole) {
    *whole = INVALID_ATTRIBUTES;
    Char prefix[PATH_LIMIT];
    int length = 0;
    for (int i = 0;; i++) {
        Char c = text[i];
        bool end = c == 0;
        if (end && !checkWhole) return false;
        if ((end || IsSlash(c)) && length > 0) {
            prefix[length] = 0;
            uint32_t attributes = AttributesOf(prefix, wide);
            if (attributes == INVALID_ATTRIBUTES) return false;
            if ((attributes & ATTRIBUTE_REPARSE_POINT) != 0) return true;
            if (end) *whole = attributes;
        }
        if (end) return false;
        if (length + 1 >= PATH_LIMIT) {  // no such path can be made either
            if (checkWhole) *whole = AttributesOf(text, wide);
            return false;
        }
        prefix[length++] = c;
    }
}

}  // namespace

bool PathCrossesLink(const char* name, const WideChar* wideName, uint32_t* attributes) {
    *attributes = INVALID_ATTRIBUTES;
    if (UseWideName(wideName)) return CrossesLink(wideName, true, true, attributes);
    return name != nullptr && CrossesLink(name, false, true, attributes);
}

bool FoldersCrossLink(const char* name, const WideChar* wideName) {
    uint32_t attributes;
    if (UseWideName(wideName)) return CrossesLink(wideName, true, false, &attributes);
    return name != nullptr && CrossesLink(name, false, false, &attributes);
}

bool PathCrossesLink(const char* name, const WideChar* wideName) {
    uint32_t attributes;
    return PathCrossesLink(name, wideName, &attributes);
}
