// pack/sfx_module.cpp - the installer module at the front of a setup program.
#include "pack/sfx_module.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "archive/format.h"
#include "platform/disk_file.h"

bool WriteSfxModule(DiskFile& out, const std::filesystem::path& module, std::string& error) {
    const std::string shown = module.u8string();
    std::ifstream in(module, std::ios::binary);
    if (!in) {
        error = "cannot open the installer module " + shown;
        return false;
    }
    // Read one byte past the limit, so that a module that is too long is seen without reading
    // all of it.
    std::vector<uint8_t> bytes(static_cast<size_t>(SFX_LAST_OFFSET) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        error = "cannot read the installer module " + shown;
        return false;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
        error = shown + " is not a Windows program";
        return false;
    }
    if (bytes.size() > static_cast<size_t>(SFX_LAST_OFFSET)) {
        error = "the installer module " + shown + " is longer than " +
                std::to_string(SFX_LAST_OFFSET) + " bytes: its archive could not be found";
        return false;
    }
    out.Seek(0, SeekOrigin::END);
    out.Write(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}
