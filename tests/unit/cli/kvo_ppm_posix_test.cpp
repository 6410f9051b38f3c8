// unit/cli/kvo_ppm_posix_test.cpp - kvo a with PPM blocks: forced, automatic for text, off; solid
// streams in which LZ and PPM entries alternate; everything extracted and compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

fs::path Corpus() {
    if (const char* dir = std::getenv("KVO_CORPUS_DIR")) return dir;
    const char* source = std::getenv("KVO_SOURCE_DIR");
    const fs::path root = source != nullptr ? source : ".";
    // Beside the repository's checkout, or beside the folder of work trees.
    if (fs::exists(root / ".." / "shared" / "corpus")) return root / ".." / "shared" / "corpus";
    return root / ".." / ".." / "shared" / "corpus";
}

// Files and their bytes below `tree`, by relative path.
std::vector<std::pair<std::string, std::string>> Files(const fs::path& tree) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (!entry.is_regular_file()) continue;
        files.emplace_back(fs::relative(entry.path(), tree).generic_string(),
                           ReadFile(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

class KvoPpm : public testing::Test {
protected:
    void SetUp() override {
        const fs::path corpus = Corpus();
        if (!fs::exists(corpus / "payload")) GTEST_SKIP() << "no corpus at " << corpus;
        const fs::path app = corpus / "payload" / "SampleApp";
        tree = fs::path(folder.Root()) / "tree";
        // Text (configuration, licences, changelog) between binaries (PNG figures, a DLL, a
        // message catalogue): a solid stream switches between LZ and PPM blocks at every turn.
        fs::create_directories(tree);
        fs::copy(app / "config", tree / "config", fs::copy_options::recursive);
        for (const char* name : {"LICENSE.txt", "CHANGES.txt", "README_MISSING_SYSCALL_OR_IOCTL.gz",
                                 "html/QuickStart.html", "html/cl-manual.html"}) {
            fs::copy(app / "doc" / name, tree / fs::path(name).filename());
        }
        fs::copy(app / "bin" / "plugins" / "cabinet.dll", tree / "cabinet.dll");
        fs::copy(app / "locale" / "de" / "app.mo", tree / "de.mo");
    }

    // Packs the tree with the options, tests and extracts it, and returns the archive's size.
    uintmax_t RoundTrip(const std::vector<std::string>& options) {
        const fs::path archive = fs::path(folder.Root()) / "out.kvo";
        const fs::path out = fs::path(folder.Root()) / ("out" + std::to_string(++runs));
        std::vector<std::string> args = {"a", "-y"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(archive.u8string());
        args.push_back(tree.u8string());
        EXPECT_EQ(Kvo(args), 0);
        EXPECT_EQ(Kvo({"t", archive.u8string()}), 0);
        EXPECT_EQ(Kvo({"x", archive.u8string(), out.u8string()}), 0);
        const auto expected = Files(tree);
        const auto actual = Files(out / "tree");
        EXPECT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size() && i < actual.size(); i++) {
            EXPECT_EQ(actual[i].first, expected[i].first);
            EXPECT_TRUE(actual[i].second == expected[i].second) << expected[i].first;
        }
        return fs::file_size(archive);
    }

    TempFolder folder;
    fs::path tree;
    int runs = 0;
};

TEST_F(KvoPpm, ForcedAutomaticAndOffRoundTrip) {
    const uintmax_t off = RoundTrip({"-m5", "--ppm=off"});
    const uintmax_t automatic = RoundTrip({"-m5"});
    const uintmax_t offSolid = RoundTrip({"-m5", "-s", "--ppm=off"});
    const uintmax_t automaticSolid = RoundTrip({"-m5", "-s"});
    // The text files went through the model: the archives are smaller than with LZ alone.
    EXPECT_LT(automatic, off);
    EXPECT_LT(automaticSolid, offSolid);
    // Every file through the model, with small and large orders, solid and not.
    RoundTrip({"-m3", "--ppm=4:1"});
    RoundTrip({"-m1", "-s", "--ppm=64:2"});
    // Below -m4 the choice is LZ unless forced.
    EXPECT_EQ(RoundTrip({"-m3", "-s"}), RoundTrip({"-m3", "-s", "--ppm=off"}));
}

}  // namespace
