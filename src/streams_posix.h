#ifndef STREAMS_POSIX_H
#define STREAMS_POSIX_H

// What the key wait needs of the POSIX platform's standard streams.

// Whether standard input is a terminal, decided once at start.
bool input_is_terminal();

#endif
