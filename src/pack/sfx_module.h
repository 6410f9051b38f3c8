// pack/sfx_module.h - the installer module at the front of a setup program.
//
// A setup program is the module's bytes followed by an archive. The reader looks for the archive
// signature within the first SFX_LAST_OFFSET bytes of a file, so a module longer than that would
// hide its archive; and a module that is no Windows program would make a setup program that
// cannot start. Both are refused before anything is written.
#pragma once

#include <string>

class DiskFile;

// The name of the module file that kvo takes by default, from its own folder.
constexpr const char* SFX_MODULE_NAME = "zovexsfx.exe";

// Copies the module named `module` (UTF-8) to the current end of `out`. False with a message in
// `error` when it cannot be read, is not a Windows program, or is too long to carry an archive.
bool WriteSfxModule(DiskFile& out, const std::string& module, std::string& error);
