// platform/link_guard.cpp - walks an output path prefix by prefix looking for links.
#include "platform/link_guard.h"

#include "platform/file_system.h"
#include "platform/paths.h"

namespace {

// Checks every prefix of text that ends before a separator, then the whole text. Stops at the
// first prefix that does not exist: nothing below it can be a link.
template <typename Char>
bool CrossesLink(const Char* text, bool wide) {
    Char prefix[PATH_LIMIT];
    int length = 0;
    for (int i = 0;; i++) {
        Char c = text[i];
        bool end = c == 0;
        if ((end || IsSlash(c)) && length > 0) {
            prefix[length] = 0;
            uint32_t attributes = wide ? GetAttributesByName(nullptr, reinterpret_cast<const WideChar*>(prefix))
                                       : GetAttributesByName(reinterpret_cast<const char*>(prefix), nullptr);
            if (attributes == INVALID_ATTRIBUTES) return false;
            if ((attributes & ATTRIBUTE_REPARSE_POINT) != 0) return true;
        }
        if (end) return false;
        if (length + 1 >= PATH_LIMIT) return false;  // no such path can be made either
        prefix[length++] = c;
    }
}

}  // namespace

bool PathCrossesLink(const char* name, const WideChar* wideName) {
    if (UseWideName(wideName)) return CrossesLink(wideName, true);
    return name != nullptr && CrossesLink(name, false);
}
