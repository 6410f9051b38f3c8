// pack/sfx_module.cpp - the installer module at the front of a setup program.
#include "pack/sfx_module.h"

#include <vector>

#include "archive/format.h"
#include "platform/disk_file.h"
#include "platform/paths.h"

bool WriteSfxModule(DiskFile& out, const std::string& module, std::string& error) {
    char name[PATH_LIMIT];
    WideChar wideName[PATH_LIMIT];
    DiskFile in;
    in.reportErrors = false;
    if (!Utf8ToFileNames(module.c_str(), name, wideName) || !in.Open(name, wideName)) {
        error = "cannot open the installer module " + module;
        return false;
    }
    // Read one byte past the limit, so that a module that is too long is seen without reading
    // all of it.
    std::vector<uint8_t> bytes(static_cast<size_t>(SFX_LAST_OFFSET) + 1);
    size_t filled = 0;
    while (filled < bytes.size()) {
        const int read = in.Read(bytes.data() + filled, static_cast<int>(bytes.size() - filled));
        if (read < 0) {
            error = "cannot read the installer module " + module;
            return false;
        }
        if (read == 0) break;
        filled += static_cast<size_t>(read);
    }
    bytes.resize(filled);
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
        error = module + " is not a Windows program";
        return false;
    }
    if (bytes.size() > static_cast<size_t>(SFX_LAST_OFFSET)) {
        error = "the installer module " + module + " is longer than " +
                std::to_string(SFX_LAST_OFFSET) + " bytes: its archive could not be found";
        return false;
    }
    out.Seek(0, SeekOrigin::END);
    out.Write(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}
