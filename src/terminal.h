#ifndef TERMINAL_H
#define TERMINAL_H

#include <cstddef>

// The little that differs from one system to another: the raw standard streams, clearing the
// console and waiting for a key. One file per system implements it.

// Decides once, at start, what the standard streams are.
void start_terminal();

// Reads up to size bytes of standard input: the count, 0 at its end, negative on failure.
std::ptrdiff_t read_input(char *buffer, std::size_t size);
// Writes some of bytes to standard output: the count, negative on failure with errno set.
std::ptrdiff_t write_output(const char *bytes, std::size_t size);

void clear_console();
void wait_for_key();

#endif
