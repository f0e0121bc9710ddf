#include "platform.h"

#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::string_view CLEAR_SCREEN = "\033[H\033[2J";
constexpr std::string_view KEY_REQUEST = "Premere un tasto per continuare . . . ";

// The catchable signals whose default action ends the program: each of them, caught at the key
// wait, first puts the terminal back. (SIGKILL cannot be caught.) On Linux the real-time
// signals end it too.
constexpr int ENDING_SIGNALS[] = {
    SIGABRT,   SIGALRM, SIGBUS,  SIGFPE,  SIGHUP,  SIGILL,  SIGINT,    SIGPIPE, SIGPROF, SIGQUIT,
    SIGSEGV,   SIGSYS,  SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// The signals that stop it: from the keyboard, and at a read or a change of the terminal's
// settings from the background.
constexpr int STOPPING_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool input_is_terminal = false;
bool clears_screen = false;

termios original_settings;
// Set for the whole key wait; in_key_mode only while the terminal is in key mode.
volatile sig_atomic_t awaiting_key = 0;
volatile sig_atomic_t in_key_mode = 0;

// The terminal's settings and the flag that records them change together, with every signal
// held off meanwhile: a handler that came between the two would leave a stopped program's key
// mode to the shell, or go back into it after the key.
sigset_t hold_signals()
{
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    return before;
}

void release_signals(const sigset_t &before)
{
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// With every signal held, a change of the settings from the background is not stopped by
// SIGTTOU: it would go through and take the shell's terminal. So it is made only from the
// foreground, and a program in the background enters key mode when it is brought back.
bool in_foreground()
{
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    // A terminal that is not the program's own has no foreground to be in, nor a SIGTTOU.
    return foreground == getpgrp() || (foreground < 0 && errno == ENOTTY);
}

void enter_key_mode()
{
    termios settings = original_settings;
    // One key at a time and not echoed; Ctrl-C, Ctrl-\ and Ctrl-Z still send their signals.
    settings.c_lflag &= ~(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    sigset_t before = hold_signals();
    if (!in_key_mode && in_foreground() && tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0)
        in_key_mode = 1;
    release_signals(before);
}

// Safe to call twice, and from a signal handler.
void leave_key_mode()
{
    sigset_t before = hold_signals();
    if (in_key_mode) {
        tcsetattr(STDIN_FILENO, TCSANOW, &original_settings);
        in_key_mode = 0;
    }
    release_signals(before);
}

void handle_signal(int signal_number);

// A signal that was ignored when the program started (under nohup, or in the background of a
// shell without job control) stays ignored.
void catch_signal(int signal_number)
{
    struct sigaction action = {};
    struct sigaction before;
    sigaction(signal_number, nullptr, &before);
    if (before.sa_handler == SIG_IGN)
        return;
    action.sa_handler = handle_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Puts the terminal back, then lets the signal do what it would have done: end the program, or
// stop it, and on continuing go back to key mode if the key is still awaited.
void handle_signal(int signal_number)
{
    int saved_errno = errno;
    leave_key_mode();
    signal(signal_number, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal_number);
    catch_signal(signal_number);
    if (awaiting_key)
        enter_key_mode();
    errno = saved_errno;
}

void catch_signals()
{
    for (int signal_number : ENDING_SIGNALS)
        catch_signal(signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
        catch_signal(signal_number);
#endif
    for (int signal_number : STOPPING_SIGNALS)
        catch_signal(signal_number);
}

// After a failed read or write, whether to make it again: at once if it was interrupted, and
// once the descriptor is ready if it could not go on yet. A descriptor may come with O_NONBLOCK
// set on a file description that it shares with other programs, so the flag is left alone and
// "not yet" is waited out here.
bool may_retry(int descriptor, short events)
{
    int error = errno;
    if (error == EINTR)
        return true;
    if (error != EAGAIN && error != EWOULDBLOCK)
        return false;
    pollfd ready = {descriptor, events, 0};
    int got;
    do
        got = poll(&ready, 1, -1);
    while (got < 0 && errno == EINTR);
    errno = error;
    return got > 0;
}

// Only a failed call is retried: a count of 0 says nothing of errno, which may be stale.
std::ptrdiff_t read_input(char *buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got >= 0 || !may_retry(STDIN_FILENO, POLLIN))
            return got;
    }
}

std::ptrdiff_t write_output(const char *bytes, std::size_t size)
{
    for (;;) {
        ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written >= 0 || !may_retry(STDOUT_FILENO, POLLOUT))
            return written;
    }
}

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

// The console is cleared only where a person sits at it: with input scripted onto a screen, a
// clear after the result would wipe it, and no key wait would let it be read.
void start_platform()
{
    input_is_terminal = isatty(STDIN_FILENO) == 1;
    clears_screen = input_is_terminal && isatty(STDOUT_FILENO) == 1 && understands_escapes();
    widen_output_pipe();
    start_console(read_input, write_output);
}

// A pipe or a file gets only the program's own texts.
void clear_console()
{
    if (clears_screen)
        put_text(CLEAR_SCREEN);
}

// Without a terminal to read a key from, there is nobody to wait for. A key may send several
// bytes (an arrow, a letter of UTF-8): the terminal hands them over at once, and they are all
// taken, so that none is left to the shell.
void wait_for_key()
{
    if (!input_is_terminal)
        return;
    put_text(KEY_REQUEST);
    flush_output();
    if (tcgetattr(STDIN_FILENO, &original_settings) == 0) {
        awaiting_key = 1;
        catch_signals();
        enter_key_mode();
    }
    char key[64];
    read_input(key, sizeof key);
    awaiting_key = 0;
    leave_key_mode();
    put_text("\n");
}
