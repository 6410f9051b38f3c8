// cli/commands/input_file.cpp - reading a whole file that kvo takes in beside the archived ones.
#include "cli/commands/input_file.h"

#include "platform/disk_file.h"
#include "platform/paths.h"

// Failures come back only as the InputRead value. The caller turns them into its own message.
InputRead ReadInputFile(const std::string& name, std::string& out) {
    char narrow[PATH_LIMIT];
    WideChar wide[PATH_LIMIT];
    DiskFile in;
    in.reportErrors = false;
    if (!Utf8ToFileNames(name.c_str(), narrow, wide) || !in.Open(narrow, wide))
        return InputRead::CannotOpen;
    // out is cleared only once the file is open. A CannotOpen leaves out as it was, and a
    // CannotRead leaves the bytes read so far in it.
    out.clear();
    char buffer[65536];
    for (;;) {
        const int read = in.Read(buffer, sizeof buffer);
        // A negative count is a read error and zero is the end of the file, so an empty file gives
        // Ok with out empty.
        if (read < 0) return InputRead::CannotRead;
        if (read == 0) return InputRead::Ok;
        out.append(buffer, static_cast<size_t>(read));
    }
}
