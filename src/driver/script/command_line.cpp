// driver/script/command_line.cpp - the module's command line: the silent switch and the tail.
#include "driver/script/command_line.h"

namespace {

// A "/" starts a switch anywhere, a "-" only at the start of the tail or after a space; the "s"
// must end the tail or be followed by a space, so "/silent" is not the switch.
bool IsSilentSwitchAt(const char* tail, int at) {
    const char c = tail[at];
    const bool introducer = c == '/' || (c == '-' && (at == 0 || tail[at - 1] == ' '));
    if (!introducer) return false;
    const char letter = tail[at + 1];
    if (letter != 's' && letter != 'S') return false;
    const char after = tail[at + 2];
    return after == '\0' || after == ' ';
}

}  // namespace

void ReadCommandLine(const char* commandLine, CommandLineInfo* info) {
    info->tail[0] = '\0';
    info->silent = false;
    if (commandLine == nullptr) return;

    const char* search = commandLine;
    if (*commandLine == '"') {
        // A quoted program name may hold spaces and slashes; the tail starts after its closing
        // quote.
        search = commandLine + 1;
        while (*search != '\0' && *search != '"')
            search++;
        // An unclosed quote leaves the tail empty and the run not silent.
        if (*search == '\0') return;
    }
    // The tail keeps the space or slash it starts at: "x.exe /s" gives " /s", "x.exe/s" gives
    // "/s".
    while (*search != '\0' && *search != ' ' && *search != '/')
        search++;

    int length = 0;
    while (search[length] != '\0' && length < PATH_LIMIT - 1) {
        info->tail[length] = search[length];
        length++;
    }
    info->tail[length] = '\0';

    int quotes = 0;
    for (int i = 0; i < length; i++) {
        if (info->tail[i] == '"') quotes++;
        // A quote at i is counted before the test, so a switch is only seen outside quoted runs.
        if (quotes % 2 == 0 && IsSilentSwitchAt(info->tail, i)) {
            info->silent = true;
            break;
        }
    }

    int firstOther = 0;
    while (info->tail[firstOther] == ' ')
        firstOther++;
    if (info->tail[firstOther] == '\0') info->tail[0] = '\0';
}
