// crypt/wipe.cpp - volatile zeroing of secrets.
#include "crypt/wipe.h"

#include <cstdint>

void WipeSecret(void* data, size_t sizeBytes) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (sizeBytes--) *p++ = 0;
}
