#include "terminal.h"

#include "console.h"

#include <cstdlib>
#include <io.h>

// The console belongs to the command processor: it clears it and it waits for the key. The
// standard streams stay in text mode, so each line feed reaches the console as CR LF.

void start_terminal() {}

std::ptrdiff_t read_input(char *buffer, std::size_t size)
{
    return _read(0, buffer, static_cast<unsigned>(size));
}

std::ptrdiff_t write_output(const char *bytes, std::size_t size)
{
    return _write(1, bytes, static_cast<unsigned>(size));
}

void clear_console()
{
    flush_output();
    std::system("cls");
}

void wait_for_key()
{
    flush_output();
    std::system("pause");
}
