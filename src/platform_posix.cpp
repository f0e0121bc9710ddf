// The POSIX platform: the raw standard streams and their retries, the pipe's size, and the clear
// of the screen. The key wait has a file of its own, key_wait_posix.cpp.

#include "platform.h"

#include "console.h"
#include "streams_posix.h"
#include "terminal_texts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

bool standard_input_is_terminal = false;

// At once if the call was interrupted, and once the descriptor is ready if it could not go on
// yet. A descriptor may come with O_NONBLOCK set on a file description that it shares with
// other programs, so the flag is left alone and "not yet" is waited out here. (The key wait
// makes its own reads and writes, with the signals that it catches acted on between them.)
bool may_retry(int descriptor, bool for_input)
{
    int error = errno;
    if (error == EINTR)
        return true;
    if (error != EAGAIN && error != EWOULDBLOCK)
        return false;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(descriptor, &ready);
    int got = select(descriptor + 1, for_input ? &ready : nullptr, for_input ? nullptr : &ready,
                     nullptr, nullptr);
    bool interrupted = got < 0 && errno == EINTR;
    errno = error;
    return got > 0 || interrupted;
}

// Standard input and output, with a call that was interrupted or could not go on yet made again.
// Only a failed call is retried: a count of 0 says nothing of errno, which may be stale.
std::ptrdiff_t read_input(char *buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got >= 0 || !may_retry(STDIN_FILENO, true))
            return got;
    }
}

std::ptrdiff_t write_output(const char *bytes, std::size_t size)
{
    for (;;) {
        ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written >= 0 || !may_retry(STDOUT_FILENO, false))
            return written;
    }
}

bool clears_screen = false;

// A terminal that cannot move its cursor (TERM unset, empty or dumb, an editor's shell buffer)
// would show the escape sequence as text.
bool understands_escapes()
{
    const char *term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// A pipe holds 64 KiB unless told otherwise, less than what the console sends at once, so every
// send would fill it and wait halfway for the reader. With room for two sends the reader takes
// one while the program makes the next. Only a speed-up: a pipe that is already as large is
// left as it is, and so is one that the system will not widen.
void widen_output_pipe()
{
#ifdef F_SETPIPE_SZ
    constexpr int WANTED = 2 * static_cast<int>(console_output::SIZE);
    int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (size >= 0 && size < WANTED)
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, WANTED);
#endif
}

} // namespace

bool input_is_terminal()
{
    return standard_input_is_terminal;
}

// The console is cleared only where a person sits at it: with input scripted onto a screen, a
// clear after the result would wipe it, and no key wait would let it be read.
void start_platform()
{
    standard_input_is_terminal = isatty(STDIN_FILENO) == 1;
    clears_screen =
        standard_input_is_terminal && isatty(STDOUT_FILENO) == 1 && understands_escapes();
    widen_output_pipe();
    start_console(read_input, write_output);
}

// A pipe or a file gets only the program's own texts. A program in the background of its
// terminal (bubble-sort & at a prompt) leaves the screen to the shell that is reading there; it
// may be brought to the foreground, or sent back, between any two clears, so each one asks. Only
// the program's controlling terminal has a foreground to ask of: output to another terminal, or
// from a program that has none (setsid), is cleared as before.
void clear_console()
{
    if (!clears_screen)
        return;
    pid_t foreground = tcgetpgrp(STDOUT_FILENO);
    if (foreground == -1 || foreground == getpgrp())
        put_text(CLEAR_SCREEN);
}
