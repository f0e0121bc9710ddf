#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t INPUT_SIZE = 128 * 1024;
constexpr std::size_t OUTPUT_SIZE = 64 * 1024;

read_function read_raw;
write_function write_raw;

char input[INPUT_SIZE];
std::size_t input_start;
std::size_t input_end;
bool input_ended;
int read_error;

char output[OUTPUT_SIZE];
std::size_t output_length;

[[noreturn]] void fail(int error)
{
    std::fprintf(stderr, "bubble-sort: %s\n", std::strerror(error));
    std::exit(1);
}

void send(const char *bytes, std::size_t size)
{
    while (size > 0) {
        std::ptrdiff_t written = write_raw(bytes, size);
        // A write that takes nothing would take nothing again: it is a failure, not a retry.
        if (written <= 0)
            fail(written < 0 ? errno : EIO);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Only here may the program wait for the user, so this is where what it wrote must be shown.
// Once input has ended it stays ended: a terminal must not be read again after its end.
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

// The length of the run of blanks (or, with blanks false, of non-blanks) that starts bytes.
// Words and runs of blanks may be gigabytes long, so whole blocks are tested without a branch
// per byte, which the compiler turns into vector instructions; only the block in which the run
// ends is walked byte by byte.
std::size_t run_length(const char *bytes, std::size_t size, bool blanks)
{
    constexpr std::size_t BLOCK = 64;
    std::size_t at = 0;
    for (; size - at >= BLOCK; at += BLOCK) {
        unsigned char ends = 0;
        for (std::size_t i = 0; i < BLOCK; i++)
            ends |= is_blank(bytes[at + i]) != blanks;
        if (ends)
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
    output_length = 0;
}

void put_text(std::string_view text)
{
    // No text of the program comes near the size of the buffer.
    if (text.size() > OUTPUT_SIZE - output_length)
        flush_output();
    std::memcpy(output + output_length, text.data(), text.size());
    output_length += text.size();
}

void flush_output()
{
    send(output, output_length);
    output_length = 0;
}

void finish_console()
{
    flush_output();
    if (read_error != 0)
        fail(read_error);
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
