#ifndef CONSOLE_H
#define CONSOLE_H

#include <cstddef>
#include <string_view>

// Buffered standard input and output. Output is held until input would have to be read from
// the system, until a console command, or until the end, so that a scripted session costs no
// system call per text; everything written is on the console before the program waits.

inline constexpr int END_OF_INPUT = -1;

void put_text(std::string_view text);
// Sends what is held; a failed write ends the program with status 1.
void flush_output();

// The next byte of standard input, as an unsigned char, or END_OF_INPUT; peek leaves it unread.
int peek_byte();
int next_byte();

#endif
