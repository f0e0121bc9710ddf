// The POSIX key wait: one key at a time from the program's own terminal, with its settings put
// back whatever ends or stops the program while it waits.

#include "platform.h"

#include "console.h"
#include "streams_posix.h"
#include "terminal_texts.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

// What comes within this time of the last byte is the same key, or a paste: a key's bytes may
// come apart on a serial line or a slow link. A tenth of a second, kilo's VTIME; readline's
// key-sequence timeout waits the same way, by default for half a second. Waited in poll, not
// with VTIME, which a non-blocking terminal would not wait for.
constexpr int KEY_SETTLE_MS = 100;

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

// All that the wait and its signal handlers share.
struct key_wait_state {
    // Read as key mode is entered, and put back as it is left: a change made while the program
    // was stopped is kept.
    termios saved_settings;
    // Set for the whole key wait; in_key_mode only while the terminal is in key mode.
    volatile sig_atomic_t awaiting_key;
    volatile sig_atomic_t in_key_mode;
    // Whether the key request is the last the screen shows: after a stop the shell's job lines
    // are.
    volatile sig_atomic_t request_shown;
    // Set while a stop is raised, and whether it was continued from.
    volatile sig_atomic_t stopping;
    volatile sig_atomic_t continued;
};

key_wait_state key_wait;

// The settings are read and changed only on the program's controlling terminal, from its
// foreground. With every signal held, a change from the background is not stopped by SIGTTOU:
// it would go through and take the shell's terminal, so a program in the background enters key
// mode when it is brought back. A terminal of another session (setsid at a prompt) is another
// job's, and has no foreground of this program's (tcgetpgrp fails).
bool owns_terminal()
{
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void enter_key_mode()
{
    sigset_t before = hold_signals();
    termios settings;
    if (!key_wait.in_key_mode && owns_terminal() && tcgetattr(STDIN_FILENO, &settings) == 0) {
        termios key_mode = settings;
        // One key at a time and not echoed; Ctrl-C, Ctrl-\ and Ctrl-Z still send their signals.
        key_mode.c_lflag &= ~(ICANON | ECHO);
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        // Ctrl-S and Ctrl-Q are keys, not a stop and a start of the output.
        key_mode.c_iflag &= ~IXON;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) == 0) {
            key_wait.saved_settings = settings;
            key_wait.in_key_mode = 1;
        }
    }
    release_signals(before);
}

// Safe to call twice, and from a signal handler. From the background the terminal is the
// shell's, and is left alone. With the key taken, what is still pending came with it (the rest
// of a paste) and is thrown away: back in line mode it would be a line for the shell.
void leave_key_mode(bool discard_input)
{
    sigset_t before = hold_signals();
    if (key_wait.in_key_mode && owns_terminal()) {
        if (discard_input)
            tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &key_wait.saved_settings);
        key_wait.in_key_mode = 0;
    }
    release_signals(before);
}

// In the foreground: key mode, with the settings read afresh, and the key request again if the
// screen has lost it to the shell's job lines.
void resume_key_wait()
{
    enter_key_mode();
    sigset_t before = hold_signals();
    bool show = !key_wait.request_shown && owns_terminal();
    if (show)
        key_wait.request_shown = 1;
    release_signals(before);
    std::string_view request = KEY_REQUEST;
    while (show && !request.empty()) {
        std::ptrdiff_t written = write_output(request.data(), request.size());
        if (written <= 0)
            break;
        request.remove_prefix(static_cast<std::size_t>(written));
    }
}

void handle_signal(int signal_number);
void handle_continue(int signal_number);

// A signal that was ignored when the program started (under nohup, or in the background of a
// shell without job control) stays ignored.
void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    struct sigaction before;
    sigaction(signal_number, nullptr, &before);
    if (before.sa_handler == SIG_IGN)
        return;
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    if (handler == handle_continue) {
        // A stop while the key request is written again would come back to half of it.
        for (int stop : STOPPING_SIGNALS)
            sigaddset(&action.sa_mask, stop);
    }
    sigaction(signal_number, &action, nullptr);
}

// Puts the terminal back, then lets the signal do what it would have done: end the program, or
// stop it. Continued, it catches the signal again before the wait resumes, and asks for the key
// again only if it was stopped (a stop is discarded in a process group that no shell controls).
void handle_signal(int signal_number)
{
    int saved_errno = errno;
    leave_key_mode(false);
    signal(signal_number, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    key_wait.continued = 0;
    key_wait.stopping = 1;
    raise(signal_number);
    key_wait.stopping = 0;
    catch_signal(signal_number, handle_signal);
    if (key_wait.continued)
        key_wait.request_shown = 0;
    if (key_wait.awaiting_key)
        resume_key_wait();
    errno = saved_errno;
}

// SIGCONT after a stop in handle_signal is handled there. Any other (after SIGSTOP, which cannot
// be caught) resumes the wait at once in the foreground; in the background the terminal is the
// shell's, and the screen will end with the shell's lines when the program is brought back.
void handle_continue(int)
{
    int saved_errno = errno;
    continues = continues + 1;
    if (key_wait.stopping) {
        key_wait.continued = 1;
    } else if (key_wait.awaiting_key && !owns_terminal()) {
        key_wait.request_shown = 0;
    } else if (key_wait.awaiting_key) {
        leave_key_mode(false);
        resume_key_wait();
    }
    errno = saved_errno;
}

void catch_signals()
{
    for (int signal_number : ENDING_SIGNALS)
        catch_signal(signal_number, handle_signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
        catch_signal(signal_number, handle_signal);
#endif
    for (int signal_number : STOPPING_SIGNALS)
        catch_signal(signal_number, handle_signal);
    catch_signal(SIGCONT, handle_continue);
}

// The first read of the key wait takes what has come. In key mode, whatever follows within
// KEY_SETTLE_MS of the last byte is read with it: the rest of a key whose bytes came apart, or
// of a paste, which is thrown away with what is still pending. Elsewhere the wait is a line,
// which is read up to its Enter.
void take_key()
{
    char bytes[256];
    std::ptrdiff_t got;
    sig_atomic_t continues_before;
    do {
        // Each read is made from key mode where it can be: a shell gives the terminal back with
        // no SIGCONT to a job that it thinks is running.
        continues_before = continues;
        resume_key_wait();
        got = read(STDIN_FILENO, bytes, sizeof bytes);
    } while (got < 0 && may_retry(STDIN_FILENO, true, continues_before));
    key_wait.awaiting_key = 0;
    if (key_wait.in_key_mode) {
        pollfd more = {STDIN_FILENO, POLLIN, 0};
        while (key_wait.in_key_mode && poll(&more, 1, KEY_SETTLE_MS) > 0 &&
               read(STDIN_FILENO, bytes, sizeof bytes) > 0) {
        }
        return;
    }
    while (got == static_cast<std::ptrdiff_t>(sizeof bytes) && bytes[got - 1] != '\n')
        got = read_input(bytes, sizeof bytes);
}

} // namespace

// Without a terminal to read a key from, there is nobody to wait for.
void wait_for_key()
{
    if (!input_is_terminal)
        return;
    put_text(KEY_REQUEST);
    flush_output();
    key_wait.request_shown = 1;
    key_wait.awaiting_key = 1;
    catch_signals();
    take_key();
    leave_key_mode(true);
    put_text("\n");
}
