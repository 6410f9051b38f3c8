// platform/console_input.h - the terminal a console program runs in: reading answers, writing
// lines, its width.
#pragma once

#include <cstddef>

// Whether standard input is an interactive terminal (answers can be asked for).
bool InputIsTerminal();

// Reads one line from the terminal without showing what is typed (for passwords). At most
// bufferBytes - 1 bytes are kept, without the line end; the rest of a longer line is dropped.
// False when standard input is no terminal or has ended.
bool ReadHiddenLine(char* buffer, int bufferBytes);

// The end of every terminal read: cuts the line end off an answer that fgets returned (got), or
// drops the rest of a line too long for the buffer. False (and an empty buffer) when nothing came.
bool FinishAnswerLine(char* buffer, bool got);

// The width in columns of the terminal that standard error writes to; 0 when it is no terminal.
int ErrorTerminalColumns();

// Writes count bytes of UTF-8 text to standard output, or to standard error for toError, after
// whatever the C stream holds, in one write where it fits (a Windows console would otherwise
// draw it a character at a time). A Windows console gets the text as UTF-16, so that every name
// shows whatever its code pages; a file or pipe gets the bytes. A failed write (a closed pipe) is
// lost, as it would be through the stream.
void WriteTerminalText(bool toError, const char* text, size_t count);
