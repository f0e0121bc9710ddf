// The POSIX key wait: one key at a time from the program's own terminal, with its settings put
// back whatever ends or stops the program while it waits.

#include "platform.h"

#include "console.h"
#include "streams_posix.h"
#include "terminal_texts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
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
    // Key mode's settings as the terminal took them. Found otherwise after a continue, they say
    // that the terminal was taken while the program was stopped by a signal it cannot catch
    // (SIGSTOP), with no chance to put its settings back first.
    termios key_mode_settings;
    // Set for the whole key wait; in_key_mode only while the terminal is in key mode.
    volatile sig_atomic_t awaiting_key;
    volatile sig_atomic_t in_key_mode;
    // Set once the terminal has been found taken, until key mode is entered again: it then holds
    // key mode's settings with whatever others changed meanwhile.
    volatile sig_atomic_t taken;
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

bool same_settings(const termios &one, const termios &other)
{
    return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
           one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
           std::equal(one.c_cc, one.c_cc + NCCS, other.c_cc) &&
           cfgetispeed(&one) == cfgetispeed(&other) && cfgetospeed(&one) == cfgetospeed(&other);
}

// Each flag that differs between left and now, taken from now into saved.
tcflag_t with_flag_changes(tcflag_t saved, tcflag_t left, tcflag_t now)
{
    return saved ^ ((saved ^ now) & (left ^ now));
}

// The settings to put back once the terminal, left in key mode, has come back as it is now:
// saved_settings with every change that others made to key mode's. Under a shell that puts its
// own settings back at a stop (bash), that is all of the shell's; under one that leaves the
// terminal as the program left it (dash), only what was changed with stty meanwhile.
termios settings_after_taking(const termios &now)
{
    const termios &saved = key_wait.saved_settings;
    const termios &left = key_wait.key_mode_settings;
    termios settings = saved;
    settings.c_iflag = with_flag_changes(saved.c_iflag, left.c_iflag, now.c_iflag);
    settings.c_oflag = with_flag_changes(saved.c_oflag, left.c_oflag, now.c_oflag);
    settings.c_cflag = with_flag_changes(saved.c_cflag, left.c_cflag, now.c_cflag);
    settings.c_lflag = with_flag_changes(saved.c_lflag, left.c_lflag, now.c_lflag);
    for (std::size_t i = 0; i < NCCS; i++) {
        if (now.c_cc[i] != left.c_cc[i])
            settings.c_cc[i] = now.c_cc[i];
    }
    if (cfgetispeed(&now) != cfgetispeed(&left))
        cfsetispeed(&settings, cfgetispeed(&now));
    if (cfgetospeed(&now) != cfgetospeed(&left))
        cfsetospeed(&settings, cfgetospeed(&now));
    return settings;
}

void enter_key_mode()
{
    sigset_t before = hold_signals();
    termios settings;
    if (!key_wait.in_key_mode && owns_terminal() && tcgetattr(STDIN_FILENO, &settings) == 0) {
        if (key_wait.taken)
            settings = settings_after_taking(settings);
        termios key_mode = settings;
        // One key at a time and not echoed; Ctrl-C, Ctrl-\ and Ctrl-Z still send their signals.
        key_mode.c_lflag &= ~(ICANON | ECHO);
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        // Ctrl-S and Ctrl-Q are keys, not a stop and a start of the output.
        key_mode.c_iflag &= ~IXON;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) == 0) {
            key_wait.saved_settings = settings;
            // As the terminal holds them: a driver may keep some of a request to itself.
            if (tcgetattr(STDIN_FILENO, &key_wait.key_mode_settings) != 0)
                key_wait.key_mode_settings = key_mode;
            key_wait.in_key_mode = 1;
            key_wait.taken = 0;
        }
    }
    release_signals(before);
}

// After a continue: a terminal whose settings are no longer key mode's was taken while the
// program was stopped, and is then treated as after a stop that the program caught. A SIGCONT
// with no stop finds key mode as it was, and changes nothing.
void notice_taken_terminal()
{
    sigset_t before = hold_signals();
    termios now;
    if (key_wait.in_key_mode && tcgetattr(STDIN_FILENO, &now) == 0 &&
        !same_settings(now, key_wait.key_mode_settings)) {
        key_wait.in_key_mode = 0;
        key_wait.taken = 1;
        key_wait.request_shown = 0;
    }
    release_signals(before);
}

// Safe to call twice, and from a signal handler. From the background the terminal is the
// shell's, and is left alone. With the key taken, what is still pending came with it (the rest
// of a paste) and is thrown away: back in line mode it would be a line for the shell. A
// terminal taken while the program was stopped is looked at here too, since a signal that came
// meanwhile is handled before the SIGCONT; it gets the settings with what was changed.
void leave_key_mode(bool discard_input)
{
    sigset_t before = hold_signals();
    termios now;
    if (owns_terminal()) {
        notice_taken_terminal();
        if (key_wait.in_key_mode) {
            if (discard_input)
                tcflush(STDIN_FILENO, TCIFLUSH);
            tcsetattr(STDIN_FILENO, TCSANOW, &key_wait.saved_settings);
            key_wait.in_key_mode = 0;
        } else if (key_wait.taken && tcgetattr(STDIN_FILENO, &now) == 0) {
            termios settings = settings_after_taking(now);
            tcsetattr(STDIN_FILENO, TCSANOW, &settings);
            key_wait.taken = 0;
        }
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

// Caught with one call, which also tells what the signal did before. A signal that was ignored
// when the program started (under nohup, or in the background of a shell without job control)
// stays ignored: it is put back at once, and since catch_signals holds every signal meanwhile,
// one that comes in between is not handled (a hang-up under nohup would end the program) but
// discarded, as setting SIG_IGN discards a pending signal.
void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    struct sigaction before;
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    if (handler == handle_continue) {
        // A stop while the key request is written again would come back to half of it.
        for (int stop : STOPPING_SIGNALS)
            sigaddset(&action.sa_mask, stop);
    }
    if (sigaction(signal_number, &action, &before) == 0 && before.sa_handler == SIG_IGN)
        sigaction(signal_number, &before, nullptr);
}

// Puts the terminal back, then lets the signal do what it would have done: end the program, or
// stop it. Continued, it catches the signal again before the wait resumes, and asks for the key
// again only if it was stopped (a stop is discarded in a process group that no shell controls).
void handle_signal(int signal_number)
{
    int saved_errno = errno;
    leave_key_mode(false);
    // Not SA_RESETHAND: qemu-user would keep its own handler for a stop, and stop the program
    // with SIGSTOP where the system would discard the stop (in a process group that no shell
    // controls).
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
    if (key_wait.continued) {
        key_wait.request_shown = 0;
        // Stopped from the background, the program had no terminal to put back: it may have
        // been taken meanwhile all the same.
        notice_taken_terminal();
    }
    if (key_wait.awaiting_key)
        resume_key_wait();
    errno = saved_errno;
}

// SIGCONT after a stop in handle_signal is handled there. Any other comes after SIGSTOP, which
// cannot be caught, or with no stop at all. In the foreground the wait resumes at once; in the
// background the terminal is the shell's, and the screen will end with the shell's lines when
// the program is brought back.
void handle_continue(int)
{
    int saved_errno = errno;
    continues = continues + 1;
    if (key_wait.stopping) {
        key_wait.continued = 1;
    } else if (key_wait.awaiting_key) {
        notice_taken_terminal();
        if (owns_terminal())
            resume_key_wait();
        else
            key_wait.request_shown = 0;
    }
    errno = saved_errno;
}

void catch_signals()
{
    sigset_t before = hold_signals();
    for (int signal_number : ENDING_SIGNALS)
        catch_signal(signal_number, handle_signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
        catch_signal(signal_number, handle_signal);
#endif
    for (int signal_number : STOPPING_SIGNALS)
        catch_signal(signal_number, handle_signal);
    catch_signal(SIGCONT, handle_continue);
    release_signals(before);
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
