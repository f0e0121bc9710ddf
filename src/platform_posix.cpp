#include "platform.h"

#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::string_view CLEAR_SCREEN = "\033[H\033[2J";
constexpr std::string_view KEY_REQUEST = "Premere un tasto per continuare . . . ";
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

bool input_is_terminal = false;
bool clears_screen = false;

termios original_settings;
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

void enter_key_mode()
{
    termios settings = original_settings;
    // One key at a time and not echoed; Ctrl-C, Ctrl-\ and Ctrl-Z still send their signals.
    settings.c_lflag &= ~(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    sigset_t before = hold_signals();
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0)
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

void catch_signal(int signal_number)
{
    struct sigaction action = {};
    action.sa_handler = handle_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Puts the terminal back, then lets the signal do what it would have done: end the program, or
// stop it, and on continuing go back to waiting for the key if it was still awaited.
void handle_signal(int signal_number)
{
    int saved_errno = errno;
    bool was_waiting = in_key_mode;
    leave_key_mode();
    signal(signal_number, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal_number);
    catch_signal(signal_number);
    if (was_waiting)
        enter_key_mode();
    errno = saved_errno;
}

std::ptrdiff_t read_input(char *buffer, std::size_t size)
{
    ssize_t got;
    do
        got = read(STDIN_FILENO, buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

std::ptrdiff_t write_output(const char *bytes, std::size_t size)
{
    ssize_t written;
    do
        written = write(STDOUT_FILENO, bytes, size);
    while (written < 0 && errno == EINTR);
    return written;
}

// A terminal that cannot move its cursor (TERM unset or dumb, an editor's shell buffer) would
// show the escape sequence as text.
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

void start_platform()
{
    input_is_terminal = isatty(STDIN_FILENO) == 1;
    clears_screen = isatty(STDOUT_FILENO) == 1 && understands_escapes();
    widen_output_pipe();
    start_console(read_input, write_output);
}

// A pipe or a file gets only the program's own texts.
void clear_console()
{
    if (clears_screen)
        put_text(CLEAR_SCREEN);
}

// Without a terminal to read a key from, there is nobody to wait for.
void wait_for_key()
{
    if (!input_is_terminal)
        return;
    put_text(KEY_REQUEST);
    flush_output();
    bool have_settings = tcgetattr(STDIN_FILENO, &original_settings) == 0;
    if (have_settings) {
        for (int signal_number : ENDING_SIGNALS)
            catch_signal(signal_number);
        catch_signal(SIGTSTP);
        enter_key_mode();
    }
    char key;
    read_input(&key, 1);
    leave_key_mode();
    put_text("\n");
}
