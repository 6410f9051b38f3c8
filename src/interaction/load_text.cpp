// interaction/load_text.cpp - LoadText: string-table texts, translated, in a ring of eight
// buffers.
//
// Callers hold a returned text while they load a few more (a message and its caption, the six
// lines of the default text), so each call takes the next of eight buffers instead of one static.
#include <cstring>

#include "interaction/front_end.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"

namespace {

constexpr int RING_SIZE = 8;

char ringBuffers[RING_SIZE][STRING_TEXT_LIMIT];
int ringIndex;

}  // namespace

const char* LoadText(int id) {
    ringIndex = (ringIndex + 1) % RING_SIZE;
    char* buffer = ringBuffers[ringIndex];
    memset(buffer, 0, STRING_TEXT_LIMIT);
    const FrontEnd& frontEnd = CurrentFrontEnd();
    if (frontEnd.fetchText != nullptr) frontEnd.fetchText(id, buffer, STRING_TEXT_LIMIT);
    return buffer;
}
