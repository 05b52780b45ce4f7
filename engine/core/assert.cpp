/*
 * Reports a failed assertion, flushing stderr first because abort() need not flush, then ends the
 * process.
 */
#include "engine/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace vel {

void assert_failed(const char* condition, const char* file, int line, const char* why) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, why, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vel
