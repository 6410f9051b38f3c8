// platform/memory.cpp - the growth rule shared by every growable buffer.
#include "platform/memory.h"

size_t NextCapacity(size_t capacity, size_t neededCount) {
    const size_t maxCount = static_cast<size_t>(-1);
    size_t step = capacity / 4 + 32;
    size_t grown = capacity > maxCount - step ? maxCount : capacity + step;
    return grown < neededCount ? neededCount : grown;
}

void* ReallocOrDie(void* block, size_t count, size_t elementBytes) {
    // A block this large cannot exist in the address space; asking for it would only fail later.
    const size_t maxBytes = static_cast<size_t>(-1) / 2;
    if (elementBytes != 0 && count > maxBytes / elementBytes) ReportOutOfMemory();
    void* grown = MemRealloc(block, count * elementBytes);
    if (grown == nullptr) ReportOutOfMemory();
    return grown;
}
