// The buffered console: standard input and output held in memory over the raw streams that the
// platform hands it, and the one line on standard error when a stream fails.

#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t INPUT_SIZE = 128 * 1024;

read_function read_raw;
write_function write_raw;

char input[INPUT_SIZE];
std::size_t input_start;
std::size_t input_end;
bool input_ended;
int read_error;

// In the words of the system's own tools: the program, the stream that failed, and why.
[[noreturn]] void fail(const char *stream, int error)
{
    std::fprintf(stderr, "bubble-sort: %s: %s\n", stream, std::strerror(error));
    std::exit(1);
}

void send(const char *bytes, std::size_t size)
{
    while (size > 0) {
        std::ptrdiff_t written = write_raw(bytes, size);
        // A write that takes nothing would take nothing again: it is a failure, not a retry.
        if (written <= 0)
            fail("standard output", written < 0 ? errno : EIO);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Only here may the program wait for the user, so this is where what it wrote must be shown.
// Once input has ended it stays ended for the dialogue: after a Ctrl-D at a terminal the
// questions left are not asked of the user again. (The key wait, which is the platform's, reads
// the terminal once more on purpose.)
bool fill_input()
{
    if (input_ended)
        return false;
    flush_output();
    std::ptrdiff_t got = read_raw(input, INPUT_SIZE);
    if (got <= 0) {
        if (got < 0)
            read_error = errno;
        input_ended = true;
        return false;
    }
    input_start = 0;
    input_end = static_cast<std::size_t>(got);
    return true;
}

bool is_blank(char byte)
{
    unsigned char c = static_cast<unsigned char>(byte);
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Whether a block of bytes holds the end of a run of blanks (or, with blanks false, of
// non-blanks). Tested without a branch per byte, which the compiler turns into vector
// instructions.
bool ends_run(const char *block, std::size_t size, bool blanks)
{
    unsigned char ends = 0;
    for (std::size_t i = 0; i < size; i++)
        ends |= is_blank(block[i]) != blanks;
    return ends != 0;
}

// Every blank is a byte of at most ' ': a block whose lowest byte is above it holds none. That
// is one vector instruction for every sixteen bytes of a long word.
bool may_hold_blank(const char *block, std::size_t size)
{
    unsigned char lowest = 0xff;
    for (std::size_t i = 0; i < size; i++)
        lowest = std::min(lowest, static_cast<unsigned char>(block[i]));
    return lowest <= ' ';
}

// The length of the run of blanks (or, with blanks false, of non-blanks) that starts bytes.
// Most runs are a few bytes long and are walked byte by byte. A run may also be gigabytes long,
// so past its first block it goes on by whole blocks; only the block in which it ends is walked.
std::size_t run_length(const char *bytes, std::size_t size, bool blanks)
{
    constexpr std::size_t BLOCK = 64;
    std::size_t at = 0;
    while (at < size && at < BLOCK && is_blank(bytes[at]) == blanks)
        at++;
    if (at < BLOCK)
        return at;
    for (; size - at >= BLOCK; at += BLOCK) {
        if (!blanks && !may_hold_blank(bytes + at, BLOCK))
            continue;
        if (ends_run(bytes + at, BLOCK, blanks))
            break;
    }
    while (at < size && is_blank(bytes[at]) == blanks)
        at++;
    return at;
}

} // namespace

void start_console(read_function read, write_function write)
{
    read_raw = read;
    write_raw = write;
    input_start = input_end = 0;
    input_ended = false;
    read_error = 0;
    console_output::length = 0;
}

void flush_output()
{
    send(console_output::held, console_output::length);
    console_output::length = 0;
}

void finish_console()
{
    flush_output();
    if (read_error != 0)
        fail("standard input", read_error);
}

int skip_blanks()
{
    for (;;) {
        if (input_start == input_end && !fill_input())
            return END_OF_INPUT;
        input_start += run_length(input + input_start, input_end - input_start, true);
        if (input_start < input_end)
            return static_cast<unsigned char>(input[input_start]);
    }
}

int next_byte()
{
    if (input_start == input_end && !fill_input())
        return END_OF_INPUT;
    return static_cast<unsigned char>(input[input_start++]);
}

std::string_view take_word_piece()
{
    if (input_start == input_end && !fill_input())
        return {};
    const char *piece = input + input_start;
    std::size_t length = run_length(piece, input_end - input_start, false);
    input_start += length;
    return {piece, length};
}
