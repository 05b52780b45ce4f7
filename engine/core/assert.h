#pragma once
// VEL_ASSERT(condition, "what must hold"): a broken invariant of our own code stops a debug
// build at once with the condition, the place and the sentence on standard error. Release
// builds (NDEBUG) compile the check away without evaluating it, so the condition must have
// no side effects.
//
// Only for programmer errors. Files, packets, requests and anything else from outside are
// checked and reported as failures (Result, a log line), never asserted: a broken input must
// not stop the game or the server.

namespace vel {

[[noreturn]] void assert_failed(const char* condition, const char* file, int line, const char* why);

}  // namespace vel

#ifndef NDEBUG
#define VEL_ASSERT(condition, why) \
    ((condition) ? void(0) : ::vel::assert_failed(#condition, __FILE__, __LINE__, why))
#else
#define VEL_ASSERT(condition, why) ((void)sizeof(!(condition)))
#endif
