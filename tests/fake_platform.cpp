// The fake platform of the tests and the fuzzers: the streams they hand over, no clear and no key
// wait.

#include "fake_platform.h"

#include "platform.h"

read_function fake_read;
write_function fake_write;

void start_platform()
{
    start_console(fake_read, fake_write);
}

void clear_console() {}

void wait_for_key() {}
