// platform/win32/memory_win32.cpp - heap allocation on the process heap.
#include <windows.h>

#include "platform/memory.h"

// A request for zero bytes is raised to one, so it still gets a block of its own.
void* MemAlloc(size_t sizeBytes) { return HeapAlloc(GetProcessHeap(), 0, sizeBytes == 0 ? 1 : sizeBytes); }

void MemFree(void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// A null block is allocated fresh, like realloc; a zero size is raised to one as in MemAlloc.
void* MemRealloc(void* block, size_t sizeBytes) {
    if (block == nullptr) return MemAlloc(sizeBytes);
    return HeapReAlloc(GetProcessHeap(), 0, block, sizeBytes == 0 ? 1 : sizeBytes);
}
