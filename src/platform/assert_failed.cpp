// platform/assert_failed.cpp - the report of a failed internal invariant (KVO_ASSERT).
#include <cstdio>
#include <cstdlib>

#include "platform/base.h"

void KvoAssertFailed(const char* condition, const char* file, int line) {
    fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    abort();
}
