// cli/commands/message_block.h - translation templates and the message block of a setup program.
//
// `kvo lang-template` prints a message block with an entry for every text of the module, its
// English text as the translation, so that a translator edits a complete file; `kvo a --sfx
// --lang=FILE` puts such a block between the module and the archive.
#pragma once

#include <string>
#include <vector>

// The template: the marker line, then for each string-table text and each dialog title and
// control text a line that says where it appears (which the module passes over, as it is no
// entry) and its entry. With layoutEntries, each dialog's scale entry ("100*100") and the layout
// entry ("LTR") follow, set to what changes nothing.
std::string MessageTemplate(bool layoutEntries);

// Reads the message block in fileName. False with a message in error when it cannot be read, is
// over 64 KiB, does not begin with the marker line, or holds the archive signature (the module
// would take the block for the archive).
bool ReadMessageBlockFile(const std::string& fileName, std::vector<uint8_t>& block,
                          std::string& error);
