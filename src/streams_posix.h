#ifndef STREAMS_POSIX_H
#define STREAMS_POSIX_H

#include <csignal>
#include <cstddef>

// What the POSIX platform's two files share: the raw standard streams with their retries, and
// the holding off of signals that both the streams and the key wait need.

// Whether standard input is a terminal, decided once at start.
extern bool input_is_terminal;

// Counts every SIGCONT that the key wait handled: a wait for a descriptor that began before one
// is not made.
extern volatile sig_atomic_t continues;

// Holds off every signal, and gives back the mask as it was before.
sigset_t hold_signals();
void release_signals(const sigset_t &before);

// After a failed read or write of descriptor, whether to make it again.
bool may_retry(int descriptor, bool for_input, sig_atomic_t continues_before);

// Standard input and output, with a call that was interrupted or could not go on yet made again.
std::ptrdiff_t read_input(char *buffer, std::size_t size);
std::ptrdiff_t write_output(const char *bytes, std::size_t size);

#endif
