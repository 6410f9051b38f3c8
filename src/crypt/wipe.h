// crypt/wipe.h - clearing passwords and key material so that no copy outlives its holder.
#pragma once

#include <cstddef>

// Zeroes sizeBytes at data through volatile stores, which the compiler may not drop as dead
// stores even when the memory is freed or goes out of scope right after.
void WipeSecret(void* data, size_t sizeBytes);
