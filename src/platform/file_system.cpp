// platform/file_system.cpp - the parts of the by-name operations that are the same everywhere.
#include "platform/file_system.h"

#include "platform/system.h"

bool UseWideName(const WideChar* wideName) {
    return NtPlatformMajor() != 0 && wideName != nullptr && wideName[0] != 0;
}
