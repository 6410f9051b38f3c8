// driver/script/script_reader.h - lines, text blocks and arguments of the installer script.
//
// The script is the archive comment: ANSI text, one command per line of the form name or
// name=value. Lines end with CR, LF or CR LF. Values have their %NAME% references expanded; text
// blocks (the lines between "{" and "}" after a bare Text or a License line) are taken literally.
// Nothing is trimmed. Every buffer here holds at most SCRIPT_LINE_LIMIT - 1 characters and longer
// input is cut, never written past a buffer.
#pragma once

constexpr int SCRIPT_LINE_LIMIT = 4096;
constexpr int TEXT_BLOCK_LIMIT = 65536;
constexpr int SCRIPT_ARGUMENT_COUNT = 6;

using ScriptArguments = char[SCRIPT_ARGUMENT_COUNT][SCRIPT_LINE_LIMIT];

// Reads the line at position into nameOut. With valueOut, the first "=" splits the line: the
// expanded text after it goes to valueOut and *hadEqualsOut (when given) is set. Returns the
// start of the next line, or null when position is null or at the end of the text.
const char* ReadScriptLine(const char* position, char* nameOut, char* valueOut, bool* hadEqualsOut);

// Collects the text block starting at position: leading "{" lines are skipped, a "}" line or the
// end of the script ends it, each other line loses its trailing spaces and gets CR LF. Returns a
// new MemAlloc block of TEXT_BLOCK_LIMIT bytes that the caller frees.
char* ReadTextBlock(const char* position);

// Copies the argument at position into out (comma-separated, double quotes group and "" stands
// for one quote). Returns where the next argument starts, or null when the value is used up.
const char* NextArgument(const char* position, char* out);

// Splits value into the six arguments of a command; missing ones are empty.
void SplitArguments(const char* value, ScriptArguments arguments);
