// cli/commands/passwords.h - the password of a kvo run: from the command line or the terminal.
//
// Passwords travel in the ANSI code page, the form the key derivation takes, in buffers of
// PASSWORD_BYTES that their holders wipe. kvo's arguments arrive as UTF-8 and are converted back.
#pragma once

#include <string>

// The password given with -p/-hp (UTF-8) in the ANSI code page into out (PASSWORD_BYTES). False
// with a message in error when it has no ANSI form or does not fit.
bool PasswordToAnsi(const std::string& utf8, char* out, std::string& error);

// Asks for a new password on the terminal twice, hidden; both entries must match and not be
// empty. False with a message in error without a terminal, for an empty entry or a mismatch.
bool AskNewPassword(char* out, std::string& error);
