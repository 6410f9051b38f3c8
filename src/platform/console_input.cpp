// platform/console_input.cpp - what every terminal read does with the line it got.
#include "platform/console_input.h"

#include <cstdio>
#include <cstring>

bool FinishAnswerLine(char* buffer, bool got) {
    if (!got) {
        buffer[0] = 0;
        return false;
    }
    size_t end = strcspn(buffer, "\r\n");
    if (buffer[end] == 0) {
        int c;
        while ((c = getchar()) != EOF && c != '\n') {
        }
    }
    buffer[end] = 0;
    return true;
}
