#include "platform.h"

#include "console.h"
#include "terminal_texts.h"

#include <algorithm>
#include <climits>
#include <emscripten.h>
#include <string_view>

// In a browser tab the console is the page (web/page.js): the output is text in it, and the word
// is typed in a text field that hands over whole lines, as a POSIX terminal's line mode does. A
// read waits for the user without blocking the page: Asyncify unwinds the program and winds it
// up again when the page has a line.

// JavaScript bodies, which clang-format would take for C++.
// clang-format off

// Copies up to size bytes of what was typed into buffer: the count, 0 at the end of input.
EM_ASYNC_JS(int, read_from_page, (char *buffer, int size), {
    const bytes = await Module.terminal.read(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, write_to_page, (const char *bytes, int size), {
    Module.terminal.write(HEAPU8.slice(bytes, bytes + size));
});

// The page acts on the program's clear, and shows every other control character as it is.
EM_JS(void, name_clear_to_page, (const char *bytes, int size), {
    Module.terminal.clearedBy(HEAPU8.slice(bytes, bytes + size));
});

// Waits for one key, unechoed, and takes all of its bytes.
EM_ASYNC_JS(void, wait_for_key_on_page, (), { await Module.terminal.key(); });

// clang-format on

namespace {

std::ptrdiff_t read_input(char *buffer, std::size_t size)
{
    return read_from_page(buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
}

std::ptrdiff_t write_output(const char *bytes, std::size_t size)
{
    int count = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    write_to_page(bytes, count);
    return count;
}

} // namespace

void start_platform()
{
    name_clear_to_page(CLEAR_SCREEN.data(), static_cast<int>(CLEAR_SCREEN.size()));
    start_console(read_input, write_output);
}

// The page clears on the same escape sequence as a POSIX terminal, so the bytes are the same.
void clear_console()
{
    put_text(CLEAR_SCREEN);
}

void wait_for_key()
{
    put_text(KEY_REQUEST);
    flush_output();
    wait_for_key_on_page();
    put_text("\n");
}
