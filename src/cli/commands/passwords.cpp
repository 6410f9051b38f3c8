// cli/commands/passwords.cpp - the password of a kvo run: from the command line or the terminal.
#include "cli/commands/passwords.h"

#include <cstdio>
#include <cstring>

#include "crypt/key_setup.h"
#include "crypt/wipe.h"
#include "platform/console_input.h"
#include "platform/text.h"

bool PasswordToAnsi(const std::string& utf8, char* out, std::string& error) {
    WideChar wide[PASSWORD_BYTES + 1];
    WideChar back[PASSWORD_BYTES + 1];
    Utf8ToWide(utf8.c_str(), wide, PASSWORD_BYTES + 1);
    // The ANSI form must read back as the same text: a code page that replaces a character it
    // lacks would make a key that the password as typed never matches.
    bool converted = WideLength(wide) < static_cast<size_t>(PASSWORD_BYTES) &&
                     WideToAnsi(wide, out, PASSWORD_BYTES) &&
                     AnsiToWide(out, back, PASSWORD_BYTES + 1);
    converted = converted && WideLength(back) == WideLength(wide) &&
                memcmp(back, wide, WideLength(wide) * sizeof(WideChar)) == 0;
    // Utf8ToWide stops at an invalid sequence: the whole argument must have come through.
    char utf8Back[PASSWORD_BYTES * 4];
    converted = converted && WideToUtf8(wide, utf8Back, sizeof utf8Back) && utf8 == utf8Back;
    WipeSecret(utf8Back, sizeof utf8Back);
    WipeSecret(wide, sizeof wide);
    WipeSecret(back, sizeof back);
    if (!converted) {
        WipeSecret(out, PASSWORD_BYTES);
        error = "the password cannot be written in this system's code page";
        return false;
    }
    return true;
}

bool AskNewPassword(char* out, std::string& error) {
    if (!InputIsTerminal()) {
        error = "no terminal to ask for the password: give it as -pPASSWORD";
        return false;
    }
    char again[PASSWORD_BYTES];
    fputs("Enter password: ", stderr);
    fflush(stderr);
    bool ok = ReadHiddenLine(out, PASSWORD_BYTES);
    if (ok && out[0] == 0) {
        error = "the password is empty";
        ok = false;
    } else if (ok) {
        fputs("Enter it again: ", stderr);
        fflush(stderr);
        ok = ReadHiddenLine(again, PASSWORD_BYTES);
        if (ok && strcmp(out, again) != 0) {
            error = "the two passwords differ";
            ok = false;
        }
        WipeSecret(again, sizeof again);
    }
    if (!ok) {
        if (error.empty()) error = "no password was entered";
        WipeSecret(out, PASSWORD_BYTES);
    }
    return ok;
}
