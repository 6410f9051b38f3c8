// driver/script/script_reader.cpp - lines, text blocks and arguments of the installer script.
#include "driver/script/script_reader.h"

#include <cstring>

#include "driver/script/expand_environment.h"
#include "platform/memory.h"

// Outputs are cleared first, so a caller that stops at the null return still holds empty strings.
const char* ReadScriptLine(const char* position, char* nameOut, char* valueOut,
                           bool* hadEqualsOut) {
    if (hadEqualsOut != nullptr) *hadEqualsOut = false;
    nameOut[0] = '\0';
    if (valueOut != nullptr) valueOut[0] = '\0';
    if (position == nullptr || *position == '\0') return nullptr;

    int length = 0;
    int equalsAt = -1;
    const char* p = position;
    // The whole line, "=" and value included, is copied into nameOut; the "=" is looked for only
    // when valueOut was given, so ReadTextBlock's lines stay literal and unexpanded.
    while (*p != '\0' && *p != '\r' && *p != '\n') {
        if (valueOut != nullptr && equalsAt < 0 && *p == '=') equalsAt = length;
        if (length < SCRIPT_LINE_LIMIT - 1) nameOut[length++] = *p;
        p++;
    }
    nameOut[length] = '\0';
    // Only the LF of a CR LF pair belongs to the line end; a lone CR ends the line by itself, so
    // text with old-style CR line ends keeps the first character of every line.
    if (*p == '\r') {
        p++;
        if (*p == '\n') p++;
    } else if (*p == '\n') {
        p++;
    }

    if (equalsAt >= 0) {
        // The value is expanded from the copy in nameOut, then the "=" is overwritten to end the
        // name: for "Path=%TEMP%\x" nameOut becomes "Path".
        ExpandEnvironment(nameOut + equalsAt + 1, valueOut, SCRIPT_LINE_LIMIT);
        nameOut[equalsAt] = '\0';
        if (hadEqualsOut != nullptr) *hadEqualsOut = true;
    }
    return p;
}

char* ReadTextBlock(const char* position) {
    char* block = static_cast<char*>(MemAlloc(TEXT_BLOCK_LIMIT));
    if (block == nullptr) ReportOutOfMemory();
    int length = 0;
    block[0] = '\0';

    static char line[SCRIPT_LINE_LIMIT];
    while ((position = ReadScriptLine(position, line, nullptr, nullptr)) != nullptr) {
        // "{" lines are skipped only while nothing has been collected; an empty line before the
        // brace already adds CR LF and ends the skipping.
        if (length == 0 && line[0] == '{') continue;
        if (line[0] == '}') break;
        for (const char* c = line; *c != '\0' && length < TEXT_BLOCK_LIMIT - 1; c++)
            block[length++] = *c;
        // Trailing spaces go before CR LF is added, so "ab  " becomes "ab\r\n"; a line cut at the
        // block limit gets no CR LF.
        while (length > 0 && block[length - 1] == ' ')
            length--;
        for (const char* c = "\r\n"; *c != '\0' && length < TEXT_BLOCK_LIMIT - 1; c++)
            block[length++] = *c;
    }
    block[length] = '\0';
    return block;
}

const char* NextArgument(const char* position, char* out) {
    out[0] = '\0';
    if (position == nullptr || *position == '\0') return nullptr;

    int length = 0;
    auto put = [&](char c) {
        if (length < SCRIPT_LINE_LIMIT - 1) out[length++] = c;
    };
    bool quoted = false;
    const char* p = position;
    while (*p != '\0') {
        if (*p == '"') {
            if (p[1] == '"') {
                // At the start of an argument, "" before a comma or the end is an empty quoted run.
                const bool emptyRun = !quoted && p == position && (p[2] == ',' || p[2] == '\0');
                if (!emptyRun) put('"');
                p += 2;
                continue;
            }
            if (quoted) {
                quoted = false;
            } else if (strchr(p + 1, '"') != nullptr) {
                quoted = true;
            } else {
                put('"');
            }
            p++;
            continue;
        }
        if (*p == ',' && !quoted) {
            p++;
            // Spaces and tabs after the comma are skipped, so "a, b" gives "b" as the second
            // argument.
            while (*p == ' ' || *p == '\t')
                p++;
            out[length] = '\0';
            return p;
        }
        put(*p);
        p++;
    }
    out[length] = '\0';
    return nullptr;
}

void SplitArguments(const char* value, ScriptArguments arguments) {
    const char* position = value;
    // Once NextArgument returns null, later calls get null and leave their buffers empty.
    for (int i = 0; i < SCRIPT_ARGUMENT_COUNT; i++)
        position = NextArgument(position, arguments[i]);
}
