#ifndef CONSOLE_H
#define CONSOLE_H

#include <cstddef>
#include <cstring>
#include <string_view>

// Buffered standard input and output over raw streams that the platform hands over at start.
// Output is held until the buffer is full, input has to be read from the system, or the end, so a
// scripted session costs no system call per text; everything written is on the console before
// the program waits. The console knows nothing of the system it runs on.

// Reads up to size bytes: the count, 0 at the end of input, negative on failure with errno set.
using read_function = std::ptrdiff_t (*)(char *buffer, std::size_t size);
// Writes some of size bytes: the count, negative on failure with errno set.
using write_function = std::ptrdiff_t (*)(const char *bytes, std::size_t size);

inline constexpr int END_OF_INPUT = -1;

// Starts, or starts anew, with nothing held and nothing read.
void start_console(read_function read, write_function write);

// Sends what is held; a failed write ends the program with status 1.
void flush_output();

// What is held for output. A cycle of the dialogue writes a few hundred bytes in short constant
// texts, so holding one is inline: the copy of a text of known length is then a few moves.
namespace console_output {
inline constexpr std::size_t SIZE = 128 * 1024;
inline char held[SIZE];
inline std::size_t length;
} // namespace console_output

// Holds text for the console; texts are short, far below the 128 KiB that the console holds.
inline void put_text(std::string_view text)
{
    using namespace console_output;
    if (text.size() > SIZE - length)
        flush_output();
    std::memcpy(held + length, text.data(), text.size());
    length += text.size();
}

// Sends what is held, then, if a read of standard input failed, says why on standard error and
// ends the program with status 1.
void finish_console();

// Blanks are space, tab, line feed, vertical tab, form feed and carriage return.
// Skips blanks; returns the byte after them, left unread, or END_OF_INPUT.
int skip_blanks();
// Takes the next byte, as an unsigned char, or returns END_OF_INPUT.
int next_byte();
// Takes the next piece of a word: its bytes up to the next blank or to the end of what is read
// so far. Called until it gives an empty piece, it takes a whole word of any length.
std::string_view take_word_piece();

#endif
