// unit/cli/kvo_docs_test.cpp - kvo --help, the README and the manual page name the same options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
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

// Every option the usage text names: -x, -xx and --name, without values.
std::set<std::string> UsageOptions() {
    std::set<std::string> options;
    const std::string usage = CLI_USAGE;
    const std::regex option(R"((^|[\s\[|])(--?[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert((*it)[2].str());
    }
    return options;
}

}  // namespace

TEST(KvoDocs, ReadmeAndManualPageNameEveryOptionOfTheUsage) {
    const std::string readme = ReadSource("README.md");
    std::string manual = ReadSource("docs/kvo.1");
    if (readme.empty() || manual.empty()) GTEST_SKIP() << "KVO_SOURCE_DIR does not hold the sources";
    // troff writes a hyphen as \-.
    manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
    const std::set<std::string> options = UsageOptions();
    EXPECT_GE(options.size(), 15u) << "the usage text lost its options";
    for (const std::string& option : options) {
        EXPECT_NE(readme.find(option), std::string::npos) << option << " is not in the README";
        EXPECT_NE(manual.find(option), std::string::npos) << option << " is not in kvo(1)";
    }
}
