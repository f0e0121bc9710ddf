#include "console.h"

#include "terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;

char output[BUFFER_SIZE];
std::size_t output_length = 0;

char input[BUFFER_SIZE];
std::size_t input_start = 0;
std::size_t input_end = 0;
bool input_ended = false;

[[noreturn]] void fail_output(int error)
{
    std::fprintf(stderr, "bubble-sort: %s\n", std::strerror(error));
    std::exit(1);
}

void send(const char *bytes, std::size_t size)
{
    while (size > 0) {
        std::ptrdiff_t written = write_output(bytes, size);
        if (written <= 0)
            fail_output(written < 0 ? errno : EIO);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Only here may the program wait for the user, so this is where what it wrote must be shown.
bool fill_input()
{
    if (input_ended)
        return false;
    flush_output();
    std::ptrdiff_t got = read_input(input, BUFFER_SIZE);
    if (got <= 0) {
        // A failed read is taken as the end of input: nothing more can come from it.
        input_ended = true;
        return false;
    }
    input_start = 0;
    input_end = static_cast<std::size_t>(got);
    return true;
}

} // namespace

void put_text(std::string_view text)
{
    if (text.size() > BUFFER_SIZE - output_length) {
        flush_output();
        if (text.size() > BUFFER_SIZE) {
            send(text.data(), text.size());
            return;
        }
    }
    std::memcpy(output + output_length, text.data(), text.size());
    output_length += text.size();
}

void flush_output()
{
    if (output_length == 0)
        return;
    send(output, output_length);
    output_length = 0;
}

int peek_byte()
{
    if (input_start == input_end && !fill_input())
        return END_OF_INPUT;
    return static_cast<unsigned char>(input[input_start]);
}

int next_byte()
{
    int byte = peek_byte();
    if (byte != END_OF_INPUT)
        input_start++;
    return byte;
}
