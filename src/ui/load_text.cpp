// ui/load_text.cpp - LoadText: string-table texts, translated, in a ring of eight buffers.
//
// Callers hold a returned text while they load a few more (a message and its caption, the six
// lines of the default text), so each call takes the next of eight buffers instead of one static.
#include <cstring>

#include "ui/front_end.h"
#include "ui/message_catalog.h"
#include "ui/string_table.h"
#include "ui/user_interface.h"

namespace {

constexpr int RING_SIZE = 8;

char ringBuffers[RING_SIZE][STRING_TEXT_LIMIT];
int ringIndex;

}  // namespace

const char* LoadText(int id) {
    ringIndex = (ringIndex + 1) % RING_SIZE;
    char* buffer = ringBuffers[ringIndex];
    memset(buffer, 0, STRING_TEXT_LIMIT);
    FetchEnglishText(id, buffer, STRING_TEXT_LIMIT);
    Translate(g_messageCatalog, buffer, buffer, STRING_TEXT_LIMIT, nullptr, TextKind::String);
    return buffer;
}
