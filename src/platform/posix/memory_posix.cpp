// platform/posix/memory_posix.cpp - heap allocation on malloc.
#include <sys/mman.h>

#include <cstdlib>

#include "platform/memory.h"

namespace {

// Blocks of this size or more are aligned to it and offered to the kernel as huge pages. The
// decoders' big blocks (the 4 MiB window, a PPM model of up to 256 MiB) are read at random
// places: with 4 KiB pages nearly every such read of a 64 MiB model also misses the TLB.
constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

}  // namespace

void* MemAlloc(size_t sizeBytes) {
    if (sizeBytes < HUGE_PAGE_BYTES) return malloc(sizeBytes == 0 ? 1 : sizeBytes);
    void* block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE_BYTES, sizeBytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    // Only advice: where the kernel has no huge pages to give, the block is used as it is.
    madvise(block, sizeBytes / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES, MADV_HUGEPAGE);
#endif
    return block;
}

void MemFree(void* block) {
    free(block);
}

void* MemRealloc(void* block, size_t sizeBytes) {
    if (block == nullptr) return MemAlloc(sizeBytes);
    return realloc(block, sizeBytes == 0 ? 1 : sizeBytes);
}
