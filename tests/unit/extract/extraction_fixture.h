// unit/extract/extraction_fixture.h - archives assembled block by block, and a destination to
// extract them into.
//
// The archive bytes come from the header encoders of the writer, one block at a time, so a test
// can give an entry any name, flag or CRC, including ones the writer would never produce.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/format.h"
#include "crypt/crc32.h"
#include "extract/extraction.h"
#include "interaction/error_report.h"
#include "pack/archive_headers.h"
#include "support/scripted_ui.h"

namespace fs = std::filesystem;

inline uint32_t DataCrc(const std::string& data) {
    return ~Crc32Update(CRC32_INIT, data.data(), data.size());
}

// One block sequence: archive header, entries, end block.
class ArchiveBuilder {
public:
    explicit ArchiveBuilder(uint16_t archiveFlags = 0) {
        bytes.resize(SIGNATURE_SIZE);
        CopySignature(bytes.data());
        Append(EncodeArchiveHeader(archiveFlags));
    }

    // A stored file with a narrow (OEM) name; the fields can be adjusted by `tweak`.
    template <typename Tweak>
    ArchiveBuilder& File(const std::string& name, const std::string& data, Tweak tweak) {
        FileHeaderFields fields;
        fields.nameField.assign(name.begin(), name.end());
        fields.packSize = data.size();
        fields.unpSize = data.size();
        fields.fileCrc = DataCrc(data);
        fields.attributes = 0x20;
        fields.modified = MakeArchiveTime(2024, 5, 17, 10, 30, 20, 0);
        tweak(fields);
        Append(EncodeFileHeader(fields));
        bytes.insert(bytes.end(), data.begin(), data.end());
        entryEnds.push_back(bytes.size());
        return *this;
    }
    ArchiveBuilder& File(const std::string& name, const std::string& data) {
        return File(name, data, [](FileHeaderFields&) {});
    }
    ArchiveBuilder& Folder(const std::string& name) {
        return File(name, "", [](FileHeaderFields& f) {
            f.flags |= FILE_DICT_FIELD;
            f.attributes = 0x10;
        });
    }
    // A sub-block with no data, such as an authenticity marker.
    ArchiveBuilder& SubBlock(const std::string& name) {
        FileHeaderFields fields;
        fields.type = BLOCK_SUB;
        fields.nameField.assign(name.begin(), name.end());
        fields.fileCrc = DataCrc("");
        Append(EncodeFileHeader(fields));
        return *this;
    }
    std::vector<uint8_t> Finish(uint16_t endFlags = 0) {
        Append(EncodeEndHeader(endFlags));
        return bytes;
    }

    // Where each entry added with File or Folder ends (its header and data), in order.
    std::vector<size_t> entryEnds;

private:
    void Append(const std::vector<uint8_t>& block) { bytes.insert(bytes.end(), block.begin(), block.end()); }
    std::vector<uint8_t> bytes;
};

// A scratch folder with the archive beside an empty destination, which is made the current
// directory for the run (extraction writes relative to it).
class ExtractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRun();
        root = fs::temp_directory_path() /
               ("kvo_extract_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "dest");
        previous = fs::current_path();
        fs::current_path(root / "dest");
    }
    void TearDown() override {
        fs::current_path(previous);
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    // Writes the archive beside the destination and extracts it; returns the exit code.
    int Extract(const std::vector<uint8_t>& archive, ReplacePolicy replace = ReplacePolicy::Ask) {
        fs::path path = root / "test.kvo";
        FILE* file = fopen(path.string().c_str(), "wb");
        fwrite(archive.data(), 1, archive.size(), file);
        fclose(file);
        RunExtraction(path.string().c_str(), nullptr, replace);
        return static_cast<int>(g_errorReport.exitCode);
    }

    std::string Read(const fs::path& relative) {
        std::string data;
        FILE* file = fopen((root / "dest" / relative).string().c_str(), "rb");
        if (file == nullptr) return "<missing>";
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, got);
        fclose(file);
        return data;
    }

    // Every path below the scratch folder, relative to it, except the archive itself.
    std::vector<std::string> Tree() {
        std::vector<std::string> paths;
        for (auto& item : fs::recursive_directory_iterator(root)) {
            std::string relative = fs::relative(item.path(), root).generic_string();
            if (relative != "test.kvo") paths.push_back(relative);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::vector<std::string> Errors() { return TheUi().Texts(LineKind::Error); }

    fs::path root;
    fs::path previous;
};
