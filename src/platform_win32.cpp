// The Windows platform: the raw standard streams through the C runtime, and the command
// processor for the clear and the key wait.

#include "platform.h"

#include "console.h"

#include <cerrno>
#include <cstdlib>
#include <io.h>
#include <windows.h>

// The console belongs to the command processor: it clears it and it waits for the key. The
// standard streams stay in text mode, so each line feed reaches the console as CR LF.

namespace {

std::ptrdiff_t read_input(char *buffer, std::size_t size)
{
    return _read(0, buffer, static_cast<unsigned>(size));
}

std::ptrdiff_t write_output(const char *bytes, std::size_t size)
{
    int written = _write(1, bytes, static_cast<unsigned>(size));
    // The C runtime reports a pipe whose reader has gone as an invalid argument.
    unsigned long error = _doserrno;
    if (written < 0 &&
        (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED))
        errno = EPIPE;
    return written;
}

} // namespace

void start_platform()
{
    start_console(read_input, write_output);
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
