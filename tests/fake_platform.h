#ifndef FAKE_PLATFORM_H
#define FAKE_PLATFORM_H

#include "console.h"

// Stands in for the system's platform, so that a test or a fuzzer runs the whole dialogue in
// its own process, on streams of its own. Clearing the console and the key wait do nothing, as
// on a pipe.

// The streams that the next start of the dialogue hands to the console.
extern read_function fake_read;
extern write_function fake_write;

// The program's main, built under this name for the tests and fuzzers.
int dialogue_main();

#endif
