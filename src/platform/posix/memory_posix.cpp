// platform/posix/memory_posix.cpp - heap allocation on malloc.
#include <cstdlib>

#include "platform/memory.h"

void* MemAlloc(size_t sizeBytes) { return malloc(sizeBytes == 0 ? 1 : sizeBytes); }

void MemFree(void* block) { free(block); }

void* MemRealloc(void* block, size_t sizeBytes) {
    if (block == nullptr) return MemAlloc(sizeBytes);
    return realloc(block, sizeBytes == 0 ? 1 : sizeBytes);
}
