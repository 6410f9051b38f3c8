// unit/cli/kvo_docs_test.cpp - kvo --help, the README and the manual page name the same options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "cli/commands/cli_options.h"

namespace {

std::string ReadSource(const std::string& relative) {
    const char* root = getenv("KVO_SOURCE_DIR");
    if (root == nullptr) return "";
    std::ifstream in(std::string(root) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every option the usage text names: -x, -xx and --name, without values. An option starts after
// the start of the text, a space, a bracket or a bar.
std::set<std::string> UsageOptions() {
    std::set<std::string> options;
    const std::string usage = CLI_USAGE;
    const auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    };
    for (size_t at = 0; at < usage.size(); at++) {
        if (usage[at] != '-' || (at > 0 && std::string(" \n[|").find(usage[at - 1]) == std::string::npos))
            continue;
        size_t name = at + (at + 1 < usage.size() && usage[at + 1] == '-' ? 2 : 1);
        if (name >= usage.size() || usage[name] < 'a' || usage[name] > 'z') continue;
        size_t end = name;
        while (end < usage.size() && isNameChar(usage[end])) end++;
        options.insert(usage.substr(at, end - at));
        at = end;
    }
    return options;
}

}  // namespace

TEST(KvoDocs, ReadmeAndManualPageNameEveryOptionOfTheUsage) {
    const std::string readme = ReadSource("README.md");
    std::string manual = ReadSource("docs/kvo.1");
    if (readme.empty() || manual.empty()) GTEST_SKIP() << "KVO_SOURCE_DIR does not hold the sources";
    // troff writes a hyphen as \-.
    for (size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at))
        manual.erase(at, 1);
    const std::set<std::string> options = UsageOptions();
    EXPECT_GE(options.size(), 15u) << "the usage text lost its options";
    for (const std::string& option : options) {
        EXPECT_NE(readme.find(option), std::string::npos) << option << " is not in the README";
        EXPECT_NE(manual.find(option), std::string::npos) << option << " is not in kvo(1)";
    }
}
