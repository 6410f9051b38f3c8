// unit/platform/wildcard_test.cpp - masks against names and archived paths.
#include <gtest/gtest.h>

#include "platform/wildcard.h"

// The rules these cases hold for one name: case is ignored, "*" also takes the empty name, and a
// mask ending in "." or ".*" also takes a name with no extension, so "*." takes "readme" and
// "readme." but not "a.b".
TEST(MatchWildcard, Table) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    // "?" stands for exactly one character, so "a?c" rejects "ac" and "?" rejects the empty name;
    // "*" may take dots, so "*.txt" takes "x.y.txt".
    const Case cases[] = {
        {"*", "anything", true},   {"*", "", true},
        {"*.*", "readme", true},   {"*.*", "a.b.c", true},
        {"*.", "readme", true},    {"*.", "readme.", true},    {"*.", "a.b", false},
        {"*.txt", "A.TXT", true},  {"*.txt", "x.y.txt", true}, {"*.txt", "a.txt.bak", false},
        {"*.txt", "txt", false},   {"a?c", "abc", true},       {"a?c", "ac", false},
        {"abc.*", "abc", true},    {"abc.", "abc", true},      {"a*b", "aXXb", true},
        {"a*b", "aXXbc", false},   {"*b*", "abc", true},       {"*.t?t", "a.b.txt", true},
        {"ABC", "abc", true},      {"abc", "abcd", false},     {"?", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

TEST(MatchPath, FolderRulesAndReservedNames) {
    struct Case {
        const char* mask;
        const char* path;
        bool match;
    };
    // A folder mask takes everything under that folder but not a folder that only begins with its
    // name ("docs2"). A wildcard name after it matches at any depth, while a name with no wildcard
    // matches only that exact path. Names beginning with "__kvo_", in any case, are passed over by
    // wildcards and match only when named exactly.
    const Case cases[] = {
        {"docs", "docs", true},
        {"docs", "docs\\a.txt", true},
        {"docs", "docs\\sub\\b.txt", true},
        {"docs", "docs2\\a.txt", false},
        {"docs\\", "docs\\a.txt", true},
        {"docs\\*.txt", "docs\\a.txt", true},
        {"docs\\*.txt", "docs\\sub\\b.txt", true},
        {"docs\\*.txt", "other\\a.txt", false},
        {"*.txt", "a.txt", true},
        {"*.txt", "x\\y\\a.txt", true},
        {"docs\\readme.txt", "DOCS\\README.TXT", true},
        {"docs\\readme.txt", "docs\\sub\\readme.txt", false},
        {"d*\\*.txt", "docs\\a.txt", true},
        {"d*\\*.txt", "dir\\sub\\a.txt", true},
        {"d*\\*.txt", "other\\a.txt", false},
        {"*.txt", "x\\__KVO_tmp.txt", false},
        {"*", "__kvo_x", false},
        {"__kvo_x", "__kvo_x", true},  // named exactly, it is the whole path
    };
    // Mask and path are both printed, so a failing row can be told from the others in the table.
    for (const Case& c : cases) EXPECT_EQ(MatchPath(c.mask, c.path), c.match) << c.mask << " / " << c.path;
}
