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
#include <ctime>
#include <string_view>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What comes within this time of the last byte is the same key, or a paste: a key's bytes may
// come apart on a serial line or a slow link. A tenth of a second, kilo's VTIME; readline's
// key-sequence timeout waits the same way, by default for half a second. Waited in pselect, not
// with VTIME, which a non-blocking terminal would not wait for.
constexpr long KEY_SETTLE_MS = 100;

// The catchable signals whose default action ends the program: each of them, caught at the key
// wait, first puts the terminal back. (SIGKILL cannot be caught.) Every system has the first
// line; the rest are each taken where the system has them. SIGINFO (Ctrl-T on the BSDs and
// macOS) and the BSDs' SIGIO are left out: by default they are ignored, so caught here they
// would end a program that they leave alone. (On Linux SIGIO is SIGPOLL, and SIGINFO, where
// it is defined, SIGPWR.)
constexpr int ENDING_SIGNALS[] = {
    SIGALRM,   SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGXFSZ
    SIGXFSZ,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#if defined(SIGLOST) && (!defined(SIGPWR) || SIGLOST != SIGPWR)
    SIGLOST,
#endif
};
// Those of them that the program may bring on itself, at an instruction or in abort: the wait
// cannot act on them later, since the handler's return would make the fault again, or let abort
// end the program in key mode.
constexpr int FAULT_SIGNALS[] = {
    SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV,
#ifdef SIGSYS
    SIGSYS,
#endif
#ifdef SIGTRAP
    SIGTRAP,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
// The signals that stop it: from the keyboard, and at a read or a change of the terminal's
// settings from the background.
constexpr int STOPPING_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// What the signal handlers record, and all that they do (but for a fault: end_at_once): the wait
// acts on it itself, with every signal held, before each time it waits again (act_on_signals).
// The first ending signal caught, and the last stop; 0 while there is none to act on.
volatile sig_atomic_t ending_signal = 0;
volatile sig_atomic_t stopping_signal = 0;
// Every SIGCONT caught, counted.
volatile sig_atomic_t continues = 0;

void record_ending(int signal_number)
{
    if (ending_signal == 0)
        ending_signal = signal_number;
}

void record_stop(int signal_number)
{
    stopping_signal = signal_number;
}

void record_continue(int)
{
    continues = continues + 1;
}

// The terminal at the key wait: OWN_SETTINGS, the terminal's own (as the wait begins, in the
// background, and once they are put back); KEY_MODE; TAKEN, key mode changed by others while
// the program was stopped. Every move between them is made in move(), below, from the wait's own
// flow with every signal held, and none but these:
//
//   OWN_SETTINGS -ENTER-> KEY_MODE  Only from the foreground, with the settings read afresh: what
//                                   was changed while the program was away is kept.
//   KEY_MODE -CONTINUED-> TAKEN     Found changed after a continue: a stop that cannot be caught
//                                   (SIGSTOP) gave no chance to put the settings back, and the
//                                   shell put its own (bash), or stty changed them.
//   TAKEN -ENTER-> KEY_MODE         From the saved settings with those changes, not from what the
//                                   terminal holds: else key mode would be saved as the settings
//                                   to put back.
//   KEY_MODE -LEAVE-> OWN_SETTINGS  Before a stop or an ending signal takes effect: the shell
//                                   never gets key mode. Looked at for TAKEN first, since a signal
//                                   that came while the program was stopped may be acted on
//                                   before the SIGCONT.
//   TAKEN -LEAVE-> OWN_SETTINGS     The saved settings with the changes.
//   LEAVE_WITH_KEY                  As LEAVE, and in KEY_MODE the rest of the key, a paste's, is
//                                   thrown away: in line mode it would be a line for the shell.
//
// Any other event leaves the state as it is. From the background, ENTER and LEAVE change nothing:
// the terminal is the shell's.
enum terminal_state { OWN_SETTINGS, KEY_MODE, TAKEN };
enum terminal_event { ENTER, CONTINUED, LEAVE, LEAVE_WITH_KEY };

// More than the signals of any system: Linux has 64.
constexpr std::size_t MOST_CAUGHT = 128;

// All that the wait keeps besides what the handlers record. Only the wait's own flow changes it,
// always with every signal held.
struct key_wait_state {
    // A terminal_state; read by end_at_once too.
    volatile sig_atomic_t terminal;
    // Read as key mode is entered, and put back as it is left: a change made while the program
    // was stopped is kept.
    termios saved_settings;
    // Key mode's settings as the terminal took them: found otherwise after a continue, the
    // terminal was taken.
    termios key_mode_settings;
    // Whether the key request is the last the screen shows (after a stop the shell's job lines
    // are), and what is still to be written of it.
    bool request_shown;
    std::string_view request_left;
    // The continues acted on so far.
    sig_atomic_t continues_seen;
    // What each caught signal did before the wait, put back after it.
    struct sigaction before_wait[MOST_CAUGHT];
    int caught_signals[MOST_CAUGHT];
    std::size_t caught_count;
};

key_wait_state key_wait;

// Holds off every signal, and gives back the mask as it was before.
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

// The settings are read and changed only on the program's controlling terminal, from its
// foreground. With every signal held, a change from the background is not stopped by SIGTTOU:
// it would go through and take the shell's terminal, so a program in the background enters key
// mode when it is brought back. A terminal of another session (setsid at a prompt) is another
// job's, and has no foreground of this program's (tcgetpgrp fails).
bool owns_terminal()
{
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// In the background of its controlling terminal a read brings SIGTTIN at once, or fails.
bool in_background()
{
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground != getpgrp();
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

void enter_key_mode(const termios &settings)
{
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
        key_wait.terminal = KEY_MODE;
    }
}

void lose_request()
{
    key_wait.request_shown = false;
    key_wait.request_left = {};
}

// A SIGCONT with no stop finds key mode as it was, and changes nothing. Every termios read here
// starts zeroed: musl's tcgetattr leaves the control characters beyond the kernel's own 19 as
// they were, and two reads of the same settings would then differ.
void notice_taken_terminal()
{
    termios now = {};
    if (key_wait.terminal == KEY_MODE && tcgetattr(STDIN_FILENO, &now) == 0 &&
        !same_settings(now, key_wait.key_mode_settings)) {
        key_wait.terminal = TAKEN;
        lose_request();
    }
}

// The one place where the terminal's state changes (see the table above): from the wait's own
// flow, where every signal is held but while it waits, reads or writes, and from a fault's
// handler.
void move(terminal_event event)
{
    termios now = {};
    switch (event) {
    case ENTER:
        // Read afresh each time: what was changed while the program was away is kept.
        if (key_wait.terminal != KEY_MODE && owns_terminal() && tcgetattr(STDIN_FILENO, &now) == 0)
            enter_key_mode(key_wait.terminal == TAKEN ? settings_after_taking(now) : now);
        break;
    case CONTINUED:
        notice_taken_terminal();
        break;
    case LEAVE:
    case LEAVE_WITH_KEY:
        // From the background the terminal is the shell's, and is left alone. A terminal taken
        // while the program was stopped is looked at here too, since a signal that came
        // meanwhile may be acted on before the SIGCONT.
        if (!owns_terminal())
            break;
        notice_taken_terminal();
        if (key_wait.terminal == KEY_MODE) {
            // With the key taken, what is still pending came with it (the rest of a paste) and
            // is thrown away: back in line mode it would be a line for the shell.
            if (event == LEAVE_WITH_KEY)
                tcflush(STDIN_FILENO, TCIFLUSH);
            tcsetattr(STDIN_FILENO, TCSANOW, &key_wait.saved_settings);
            key_wait.terminal = OWN_SETTINGS;
        } else if (key_wait.terminal == TAKEN && tcgetattr(STDIN_FILENO, &now) == 0) {
            termios settings = settings_after_taking(now);
            tcsetattr(STDIN_FILENO, TCSANOW, &settings);
            key_wait.terminal = OWN_SETTINGS;
        }
        break;
    }
}

// Lets the signal do what it would have done: end the program, or stop it until a SIGCONT. Not
// SA_RESETHAND: qemu-user would keep its own handler for a stop, and stop the program with
// SIGSTOP where the system would discard the stop (in a process group that no shell controls).
void raise_as_default(int signal_number)
{
    signal(signal_number, SIG_DFL);
    sigset_t all_but_it;
    sigfillset(&all_but_it);
    sigdelset(&all_but_it, signal_number);
    sigprocmask(SIG_SETMASK, &all_but_it, nullptr);
    raise(signal_number);
}

// The handler of a fault: the terminal put back and the program ended, there and then, as the
// wait itself does for the other ending signals. What it calls is safe in a handler.
void end_at_once(int signal_number)
{
    move(LEAVE);
    raise_as_default(signal_number);
}

// Caught with one call, which also tells what the signal did before (set_handler). A signal that
// was ignored when the program started (under nohup, or in the background of a shell without job
// control) stays ignored: it is put back at once, and since catch_signals holds every signal
// meanwhile, one that comes in between is not recorded (a hang-up under nohup would end the
// program) but discarded, as setting SIG_IGN discards a pending signal. A handler lets no other in:
// what it records is then whole.
bool set_handler(int signal_number, void (*handler)(int), struct sigaction *before)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    return sigaction(signal_number, &action, before) == 0;
}

void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction before;
    if (!set_handler(signal_number, handler, &before))
        return;
    if (before.sa_handler == SIG_IGN) {
        sigaction(signal_number, &before, nullptr);
    } else if (key_wait.caught_count < MOST_CAUGHT) {
        key_wait.before_wait[key_wait.caught_count] = before;
        key_wait.caught_signals[key_wait.caught_count++] = signal_number;
    }
}

void catch_signals()
{
    sigset_t before = hold_signals();
    for (int signal_number : FAULT_SIGNALS)
        catch_signal(signal_number, end_at_once);
    for (int signal_number : ENDING_SIGNALS)
        catch_signal(signal_number, record_ending);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    // On Linux the real-time signals end the program too.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
        catch_signal(signal_number, record_ending);
#endif
    for (int signal_number : STOPPING_SIGNALS)
        catch_signal(signal_number, record_stop);
    catch_signal(SIGCONT, record_continue);
    release_signals(before);
}

// Once the key is read, every signal does again what it did before: a Ctrl-C while the last line
// waits to be written ends the program as it would anywhere else. Called with every signal held.
void uncatch_signals()
{
    for (std::size_t i = 0; i < key_wait.caught_count; i++)
        sigaction(key_wait.caught_signals[i], &key_wait.before_wait[i], nullptr);
    key_wait.caught_count = 0;
}

// The signal's own action, and after a stop the signal caught again; then what came meanwhile,
// the SIGCONT among it, is let in to be recorded.
void take_default_action(int signal_number, void (*handler)(int), const sigset_t &before)
{
    raise_as_default(signal_number);
    hold_signals();
    set_handler(signal_number, handler, nullptr);
    release_signals(before);
    hold_signals();
}

// With every signal held: what the handlers recorded, acted on, until there is nothing left.
// Each signal that ends or stops the program first puts the terminal back. A continue after a
// stop of the program's own loses the request to the shell's job lines; stopped from the
// background, the program had no terminal to put back, and it may have been taken meanwhile all
// the same. Any other continue comes after SIGSTOP, which cannot be caught, or with no stop at
// all: in the background the screen will end with the shell's lines when the program is brought
// back. (A stop is discarded in a process group that no shell controls, and no continue follows.)
void act_on_signals(const sigset_t &before)
{
    for (;;) {
        if (continues != key_wait.continues_seen) {
            key_wait.continues_seen = continues;
            move(CONTINUED);
            if (!owns_terminal())
                lose_request();
        }
        int signal_number = ending_signal;
        void (*handler)(int) = record_ending;
        if (signal_number != 0) {
            ending_signal = 0;
        } else {
            signal_number = stopping_signal;
            handler = record_stop;
            stopping_signal = 0;
        }
        if (signal_number == 0)
            return;
        move(LEAVE);
        sig_atomic_t continues_before = continues;
        take_default_action(signal_number, handler, before);
        if (continues != continues_before) {
            key_wait.continues_seen = continues;
            lose_request();
            move(CONTINUED);
        }
    }
}

// The three reads of the key wait: the first, for the key, made from key mode where it can be
// and with the key request again if the screen has lost it; the rest of a key in key mode,
// which ends after KEY_SETTLE_MS with nothing, or at any signal; the rest of a line elsewhere.
enum key_read { FOR_THE_KEY, FOR_THE_REST_OF_A_KEY, FOR_THE_REST_OF_A_LINE };

// Until the descriptor is ready, or a signal comes: only while it waits here does the wait let
// signals in, so none can come between the look at what was recorded and the wait, and be left
// until the next key. Waited in pselect, which every system has for a terminal (macOS's poll
// does not take one); in the background, not at all: the read brings SIGTTIN at once, and the
// program stops as a blocking read would, rather than wait where no fg would bring it back.
int wait_until_ready(int descriptor, bool for_output, const timespec *timeout,
                     const sigset_t &before)
{
    if (in_background())
        return 1;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(descriptor, &ready);
    return pselect(descriptor + 1, for_output ? nullptr : &ready, for_output ? &ready : nullptr,
                   nullptr, timeout, &before);
}

// One read of the key wait: the count, 0 at the end of input (or of the settle time), negative
// on failure. A call that was interrupted or could not go on yet is made again once the signals
// are acted on; a descriptor may come with O_NONBLOCK set on a file description that it shares
// with other programs, so the flag is left alone and "not yet" is waited out.
std::ptrdiff_t read_at_key_wait(char *bytes, std::size_t size, key_read what)
{
    const timespec settle = {0, KEY_SETTLE_MS * 1000000L};
    for (;;) {
        sigset_t before = hold_signals();
        act_on_signals(before);
        if (what == FOR_THE_KEY) {
            // Each read is made from key mode where it can be: a shell gives the terminal back
            // with no SIGCONT to a job that it thinks is running.
            move(ENTER);
            if (!key_wait.request_shown && owns_terminal()) {
                key_wait.request_shown = true;
                key_wait.request_left = KEY_REQUEST;
            }
        } else if (what == FOR_THE_REST_OF_A_KEY && key_wait.terminal != KEY_MODE) {
            // Stopped meanwhile: back in line mode what follows is the shell's.
            release_signals(before);
            return -1;
        }
        bool writing = !key_wait.request_left.empty();
        int ready = wait_until_ready(writing ? STDOUT_FILENO : STDIN_FILENO, writing,
                                     what == FOR_THE_REST_OF_A_KEY ? &settle : nullptr, before);
        int error = errno;
        release_signals(before);
        if (ready == 0)
            return 0;
        if (ready < 0 && (error != EINTR || what == FOR_THE_REST_OF_A_KEY))
            return -1;
        if (ready < 0)
            continue;
        if (writing) {
            std::string_view &left = key_wait.request_left;
            ssize_t written = write(STDOUT_FILENO, left.data(), left.size());
            if (written > 0)
                left.remove_prefix(static_cast<std::size_t>(written));
            else if (written == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                left = {}; // A terminal that has hung up takes no more of it.
            continue;
        }
        ssize_t got = read(STDIN_FILENO, bytes, size);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return got;
    }
}

// The first read of the key wait takes what has come. In key mode, whatever follows within
// KEY_SETTLE_MS of the last byte is read with it: the rest of a key whose bytes came apart, or
// of a paste, which is thrown away with what is still pending. Elsewhere the wait is a line,
// which is read up to its Enter.
void take_key()
{
    char bytes[256];
    std::ptrdiff_t got = read_at_key_wait(bytes, sizeof bytes, FOR_THE_KEY);
    if (key_wait.terminal == KEY_MODE) {
        while (key_wait.terminal == KEY_MODE &&
               read_at_key_wait(bytes, sizeof bytes, FOR_THE_REST_OF_A_KEY) > 0) {
        }
        return;
    }
    while (got == static_cast<std::ptrdiff_t>(sizeof bytes) && bytes[got - 1] != '\n')
        got = read_at_key_wait(bytes, sizeof bytes, FOR_THE_REST_OF_A_LINE);
}

} // namespace

// Without a terminal to read a key from, there is nobody to wait for.
void wait_for_key()
{
    if (!input_is_terminal())
        return;
    put_text(KEY_REQUEST);
    flush_output();
    key_wait.request_shown = true;
    catch_signals();
    take_key();
    sigset_t before = hold_signals();
    act_on_signals(before);
    move(LEAVE_WITH_KEY);
    uncatch_signals();
    release_signals(before);
    put_text("\n");
}
