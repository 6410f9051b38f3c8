// cli/commands/input_file.h - reading a whole file that kvo takes in beside the archived ones: the
// comment, the message block.
#pragma once

#include <string>

enum class InputRead { Ok, CannotOpen, CannotRead };

// Reads the file named name (UTF-8) into out through the platform's files, as the archived files
// are read.
InputRead ReadInputFile(const std::string& name, std::string& out);
