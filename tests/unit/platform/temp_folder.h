// unit/platform/temp_folder.h - a fresh folder per test, removed afterwards, and names inside it.
//
// Names are joined with `\`, the separator of archived paths: Windows takes it as it is and the
// Linux backend turns it into `/` at the file system.
#pragma once

#include <filesystem>
#include <random>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            folder = base / ("kvo-platform-" + std::to_string(seed()));
            if (std::filesystem::create_directory(folder)) break;
        }
        root = folder.string();
    }
    ~TempFolder() {
        std::error_code ignored;
        // Read-only entries would stop the removal on Windows.
        for (auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(folder, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The narrow name of relative inside the folder.
    std::string Name(const std::string& relative) const { return root + "\\" + relative; }
    const std::string& Root() const { return root; }

private:
    std::filesystem::path folder;
    std::string root;
};
