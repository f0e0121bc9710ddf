#!/usr/bin/env python3
"""Plays the program on a pseudo-terminal: what only a terminal shows.

Usage: terminal.py PROGRAM SHIM [RUNNER ...]   (SHIM: the library that terminal_shim.cpp builds;
       RUNNER: qemu-user, with its options)

The clear comes before each title and before the closing line; each text is on the screen
before the program waits; at the end it waits for one key, unechoed, and whatever ends the
wait, a key or a signal, the terminal's settings are left as they were.
"""

import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import sys
import termios
import time

from case_report import program_command, report
from program_texts import (CLEAR_SCREEN, CLOSING, KEY_REQUEST, PROMPT, REPEAT, RESULT,
                           SUBTITLE, TITLE)

TIMEOUT = 10


def on_screen(text):
    """What the terminal shows for text: its line feeds become CR LF."""
    return text.replace(b"\n", b"\r\n")


class Failure(Exception):
    pass


def start(argv, term="xterm", min_0=False, env=None, ignored=(), blocked=(), nonblocking=False,
          stdin=None, stdout=None):
    """Starts argv as the session leader of a new pseudo-terminal, with the signals given as
    ignored or blocked, as a parent may leave them. stdin or stdout, where given, replaces the
    terminal; a non-blocking terminal has O_NONBLOCK set on the description that all share."""
    master, slave = os.openpty()
    if min_0:
        settings = termios.tcgetattr(slave)
        settings[6][termios.VMIN] = 0
        termios.tcsetattr(slave, termios.TCSANOW, settings)
    if nonblocking:
        os.set_blocking(slave, False)

    def become_terminal_owner():
        fcntl.ioctl(2, termios.TIOCSCTTY, 0)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for signal_number in ignored:
            signal.signal(signal_number, signal.SIG_IGN)
        signal.pthread_sigmask(signal.SIG_BLOCK, blocked)

    environment = {k: v for k, v in os.environ.items() if k != "TERM"}
    if term is not None:
        environment["TERM"] = term
    environment.update(env or {})
    proc = subprocess.Popen(argv, stdin=slave if stdin is None else stdin,
                            stdout=slave if stdout is None else stdout, stderr=slave,
                            env=environment, start_new_session=True,
                            preexec_fn=become_terminal_owner)
    return proc, master, slave


def read_until(master, wanted, seen):
    """Reads the screen until it ends with wanted; returns all that was read."""
    deadline = time.monotonic() + TIMEOUT
    while not seen.endswith(wanted):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            raise Failure(f"waited for {wanted!r}; the screen ends with {seen[-200:]!r}")
        try:
            seen += os.read(master, 4096)
        except OSError:
            raise Failure(f"the terminal closed; the screen ends with {seen[-200:]!r}")
    return seen


def play_to_key_wait(proc, master, clear=CLEAR_SCREEN):
    """Plays one repeat and one closing; returns the screen up to the key request."""
    screen = clear + TITLE + SUBTITLE + PROMPT
    steps = [
        (b"", screen),
        (b"Zebra\r", b"Zebra\n" + RESULT + b"aberz" + REPEAT),
        (b"s\r", b"s\n" + screen),
        (b"ab\r", b"ab\n" + RESULT + b"ab" + REPEAT),
        (b"n\r", b"n\n" + clear + CLOSING + KEY_REQUEST),
    ]
    seen = play(master, steps)
    time.sleep(0.3)
    if proc.poll() is not None:
        raise Failure(f"ended with {proc.returncode} instead of waiting for a key")
    return seen


def play(master, steps, seen=b""):
    """Types each step's keys and checks that the screen then shows exactly its text."""
    expected = seen
    for typed, shown in steps:
        os.write(master, typed)
        expected += on_screen(shown)
        seen = read_until(master, on_screen(shown), seen)
        if seen != expected:
            raise Failure(f"screen differs:\n  expected {expected!r}\n  actual   {seen!r}")
    return seen


def check_key_mode(slave):
    lflag = termios.tcgetattr(slave)[3]
    if lflag & (termios.ICANON | termios.ECHO):
        raise Failure("the terminal is not in one-key, no-echo mode during the wait")


def check_settings_back(slave, before):
    after = termios.tcgetattr(slave)
    if after != before:
        raise Failure(f"terminal settings changed:\n  before {before}\n  after  {after}")


def wait_for_end(proc):
    try:
        return proc.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("did not end")


def key_ends_the_program(proc, master, slave, before, clear=CLEAR_SCREEN):
    seen = play_to_key_wait(proc, master, clear)
    check_key_mode(slave)
    os.write(master, b"k")
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    seen = read_until(master, on_screen(KEY_REQUEST + b"\n"), seen)
    if b"k" in seen[-3:]:
        raise Failure("the key was echoed")
    check_settings_back(slave, before)


def ended_by(signal_number, send):
    def case(proc, master, slave, before):
        play_to_key_wait(proc, master)
        wait_for_settings(slave, in_key_mode, "one-key mode")
        send(proc, master)
        status = wait_for_end(proc)
        if status != -signal_number:
            raise Failure(f"status {status}, expected death by signal {signal_number}")
        check_settings_back(slave, before)

    return case


def survives(send):
    """A signal that the program was started with ignored, or blocked, does not end the wait."""
    def case(proc, master, slave, before):
        seen = play_to_key_wait(proc, master)
        wait_for_settings(slave, in_key_mode, "one-key mode")
        send(proc, master)
        time.sleep(0.3)
        if proc.poll() is not None:
            raise Failure(f"ended with {proc.returncode} by a signal it was given ignored or blocked")
        key_ends_the_wait(proc, master, slave, before, seen)

    return case


def pending_input(slave):
    """The bytes typed but not read, counted as a reader in one-key mode would see them."""
    settings = termios.tcgetattr(slave)
    raw = termios.tcgetattr(slave)
    raw[3] &= ~termios.ICANON
    termios.tcsetattr(slave, termios.TCSANOW, raw)
    try:
        return struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0" * 4))[0]
    finally:
        termios.tcsetattr(slave, termios.TCSANOW, settings)


def whole_key_taken(keys):
    """A key that sends several bytes ends the wait with all of them read."""
    def case(proc, master, slave, before):
        play_to_key_wait(proc, master)
        wait_for_settings(slave, in_key_mode, "one-key mode")
        os.write(master, keys)
        status = wait_for_end(proc)
        if status != 0:
            raise Failure(f"exit status {status}, expected 0")
        left = pending_input(slave)
        if left:
            raise Failure(f"{left} of the key's {len(keys)} bytes were left for the shell")
        check_settings_back(slave, before)

    return case


def changed_during_the_wait(slave):
    """Changes a setting that the program has no business with; returns the new settings."""
    settings = termios.tcgetattr(slave)
    settings[6][termios.VERASE] = b"\x08"
    termios.tcsetattr(slave, termios.TCSANOW, settings)
    return termios.tcgetattr(slave)


def line_ends_a_wait_without_key_mode(proc, master, slave, before):
    """Where the terminal's settings cannot be read or changed, the wait takes a line, and at
    the end the program puts back nothing that it never changed."""
    play_to_key_wait(proc, master)
    changed = changed_during_the_wait(slave)
    os.write(master, b"k\r")
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    check_settings_back(slave, changed)


def errno_kept_by_the_handler(proc, master, slave, before):
    """A signal that comes between a failed read and the look at its errno (the shim sends it
    there, on a non-blocking terminal) must leave errno as it was, although the handler's own
    calls fail: else "not yet" would look like a failure and end the wait with no key."""
    play_to_key_wait(proc, master)
    time.sleep(0.3)
    if proc.poll() is not None:
        raise Failure(f"ended with {proc.returncode} after a signal, with no key")
    os.write(master, b"k\r")
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")


TIOCVHANGUP = 0x5437  # Linux's request for a hang-up of the terminal, as a modem's loss


def hang_up_after_an_interrupted_wait(proc, master, slave, before):
    """Under nohup a hang-up does not end the program, but after it the terminal reads as
    ended, and that must end the wait, also after a read that a signal interrupted: a count of
    0 is no failure, whatever errno still holds."""
    play_to_key_wait(proc, master)
    wait_for_settings(slave, in_key_mode, "one-key mode")
    proc.send_signal(signal.SIGTSTP)
    time.sleep(0.3)
    fcntl.ioctl(slave, TIOCVHANGUP)
    wait_for_end(proc)


def typed(keys):
    return lambda proc, master: os.write(master, keys)


def sent(signal_number):
    return lambda proc, master: proc.send_signal(signal_number)


def key_ends_the_wait(proc, master, slave, before, seen):
    """The program waits at the closing screen until a key ends it with status 0."""
    time.sleep(0.3)
    if proc.poll() is not None:
        raise Failure(f"ended with {proc.returncode} instead of waiting for a key")
    check_key_mode(slave)
    os.write(master, b"k")
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    read_until(master, on_screen(KEY_REQUEST + b"\n"), seen)
    check_settings_back(slave, before)


SCREEN = CLEAR_SCREEN + TITLE + SUBTITLE + PROMPT
CLOSING_SCREEN = CLEAR_SCREEN + CLOSING + KEY_REQUEST


def ended_after_a_word(proc, master, slave, before):
    """Ctrl-D after a word ends the line; a second Ctrl-D ends the input, at once and for good:
    the word is taken, and the question finds the input ended without reading again."""
    seen = play(master, [
        (b"", SCREEN),
        (b"Zebra\x04", b"Zebra"),
        (b"\x04", RESULT + b"aberz" + REPEAT + CLOSING_SCREEN),
    ])
    key_ends_the_wait(proc, master, slave, before, seen)


def ended_at_the_question(proc, master, slave, before):
    seen = play(master, [
        (b"", SCREEN),
        (b"Zebra\r", b"Zebra\n" + RESULT + b"aberz" + REPEAT),
        (b"\x04", CLOSING_SCREEN),
    ])
    key_ends_the_wait(proc, master, slave, before, seen)


SHELL_PROMPT = b"READY> "


def until_prompt(master):
    read_until(master, SHELL_PROMPT, b"")


def wait_for_settings(slave, wanted, what):
    deadline = time.monotonic() + TIMEOUT
    while not wanted(termios.tcgetattr(slave)):
        if time.monotonic() > deadline:
            raise Failure(f"the terminal never got {what}: {termios.tcgetattr(slave)}")
        time.sleep(0.02)


def in_key_mode(settings):
    return not settings[3] & (termios.ICANON | termios.ECHO)


def to_repeat_question_from_the_shell(master, command):
    os.write(master, command.encode() + b"\r")
    read_until(master, on_screen(PROMPT), b"")
    os.write(master, b"Zebra\r")
    read_until(master, on_screen(REPEAT), b"")


def to_key_wait_from_the_shell(master, slave, command):
    to_repeat_question_from_the_shell(master, command)
    os.write(master, b"n\r")
    read_until(master, on_screen(KEY_REQUEST), b"")
    wait_for_settings(slave, in_key_mode, "one-key mode")


def brought_back_and_ended(proc, master, slave, shell_settings):
    """fg: the wait is one key, unechoed, again; the key ends the program with the shell's
    settings as they were; then the shell ends."""
    os.write(master, b"fg\r")
    wait_for_settings(slave, in_key_mode, "one-key mode again after fg")
    os.write(master, b"k")
    until_prompt(master)
    check_settings_back(slave, shell_settings)
    os.write(master, b"exit\r")
    wait_for_end(proc)


def stopped_under_job_control(proc, master, slave, before, command):
    """Ctrl-Z at the key wait, under an interactive shell that does not mend the terminal itself:
    while the program is stopped the shell has the settings as they were; after fg the wait is
    one key, unechoed, again; and a stop after the key has been read leaves the settings as
    they were when the program ends."""
    until_prompt(master)
    shell_settings = termios.tcgetattr(slave)

    to_key_wait_from_the_shell(master, slave, command)
    for _ in range(2):
        os.write(master, b"\x1a")
        until_prompt(master)
        if termios.tcgetattr(slave) != shell_settings:
            raise Failure("stopped at the key wait, the program left its settings to the shell")
        os.write(master, b"fg\r")
        wait_for_settings(slave, in_key_mode, "one-key mode again after fg")
    os.write(master, b"k")
    until_prompt(master)
    check_settings_back(slave, shell_settings)

    to_key_wait_from_the_shell(master, slave, command)
    # Output held, the key read (the settings are back), a stop while the last line waits to be
    # written, fg, output on.
    os.write(master, b"\x13")
    os.write(master, b"k")
    wait_for_settings(slave, lambda now: now == shell_settings, "its settings back after the key")
    for keys in (b"\x1a", b"fg\r", b"\x11"):
        os.write(master, keys)
        time.sleep(0.3)
    until_prompt(master)
    check_settings_back(slave, shell_settings)
    os.write(master, b"exit\r")
    wait_for_end(proc)


def backgrounded_under_job_control(proc, master, slave, before, command):
    """Ctrl-Z at the key wait, then bg: the job reads in the background and is stopped for it,
    and the shell keeps its settings all along; fg brings the wait back, in one-key mode."""
    until_prompt(master)
    shell_settings = termios.tcgetattr(slave)
    to_key_wait_from_the_shell(master, slave, command)
    os.write(master, b"\x1a")
    until_prompt(master)
    os.write(master, b"bg\r")
    until_prompt(master)
    time.sleep(0.5)
    if termios.tcgetattr(slave) != shell_settings:
        raise Failure("continued in the background, the program took the shell's terminal")
    brought_back_and_ended(proc, master, slave, shell_settings)


def stopped_as_key_mode_begins(proc, master, slave, before, command):
    """A stop that comes the moment key mode is entered (the shim raises it from inside the
    call) must find the signals already caught and the settings' flag already set."""
    until_prompt(master)
    shell_settings = termios.tcgetattr(slave)
    to_repeat_question_from_the_shell(master, command)
    os.write(master, b"n\r")
    # The shell reports the stop right after the key request, maybe in the same read.
    seen = read_until(master, SHELL_PROMPT, b"")
    if on_screen(KEY_REQUEST) not in seen:
        raise Failure(f"no key request before the stop: {seen[-200:]!r}")
    if termios.tcgetattr(slave) != shell_settings:
        raise Failure("stopped as key mode began, the program left its settings to the shell")
    brought_back_and_ended(proc, master, slave, shell_settings)


def ctrl_c_after_the_key(proc, master, slave, before):
    """Once the key is read, the signals are no longer held: with output stopped (Ctrl-S) the
    last line waits to be written, and Ctrl-C then ends the program as it would any other."""
    play_to_key_wait(proc, master)
    wait_for_settings(slave, in_key_mode, "one-key mode")
    os.write(master, b"\x13")
    os.write(master, b"k")
    wait_for_settings(slave, lambda now: now == before, "its settings back after the key")
    time.sleep(0.2)
    os.write(master, b"\x03")
    try:
        status = proc.wait(2)
    except subprocess.TimeoutExpired:
        os.write(master, b"\x11")
        raise Failure("Ctrl-C after the key did not end the program")
    if status != -signal.SIGINT:
        raise Failure(f"status {status}, expected death by SIGINT")
    check_settings_back(slave, before)


SESSION = b"Zebra\nn\n"
SESSION_TEXTS = TITLE + SUBTITLE + PROMPT + RESULT + b"aberz" + REPEAT + CLOSING


def scripted_onto_the_screen(proc, master, slave, before):
    """printf 'Zebra\\nn\\n' | bubble-sort at a terminal: nobody is at the console, so it is
    not cleared, and the whole dialogue stays on the screen, with no key wait."""
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    seen = read_until(master, on_screen(CLOSING), b"")
    if seen != on_screen(SESSION_TEXTS):
        raise Failure(f"screen {seen!r}, expected {on_screen(SESSION_TEXTS)!r}")


def screen_piped_away(proc, master, slave, before, output):
    """Typed at a terminal, with the screens piped away: nothing is cleared, and the key wait,
    which follows standard input, still comes."""
    play(master, [(b"Zebra\r", b"Zebra\n"), (b"n\r", b"n\n")])
    wait_for_settings(slave, in_key_mode, "one-key mode")
    os.write(master, b"k")
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    with os.fdopen(os.dup(output), "rb") as pipe:
        piped = pipe.read()
    if piped != SESSION_TEXTS + KEY_REQUEST + b"\n":
        raise Failure(f"piped {piped!r}")
    check_settings_back(slave, before)


def without_escapes(*args):
    return key_ends_the_program(*args, clear=b"")


ENDING_SIGNALS = {"sigusr1": signal.SIGUSR1, "sigusr2": signal.SIGUSR2, "sigalrm": signal.SIGALRM,
                  "sigpipe": signal.SIGPIPE, "sigvtalrm": signal.SIGVTALRM,
                  "sigxcpu": signal.SIGXCPU, "sigrtmin_1": signal.SIGRTMIN + 1}

CASES = [
    # name, case, how the terminal starts
    ("key_ends_the_program", key_ends_the_program, {}),
    ("dumb_terminal_gets_no_escapes", without_escapes, {"term": "dumb"}),
    ("no_term_gets_no_escapes", without_escapes, {"term": None}),
    ("empty_term_gets_no_escapes", without_escapes, {"term": ""}),
    ("key_wait_on_a_min_0_terminal", key_ends_the_program, {"min_0": True}),
    ("non_blocking_terminal", key_ends_the_program, {"nonblocking": True}),
    ("ctrl_d_twice_after_a_word", ended_after_a_word, {}),
    ("ctrl_d_at_the_question", ended_at_the_question, {}),
    ("scripted_onto_the_screen", scripted_onto_the_screen, {"stdin_bytes": SESSION}),
    ("screen_piped_away", screen_piped_away, {"stdout_pipe": True}),
    ("arrow_key_taken_whole", whole_key_taken(b"\x1b[A"), {}),
    ("utf8_letter_taken_whole", whole_key_taken("è".encode()), {}),
    # Signals at the key wait: those that end a program put the terminal back first.
    ("ctrl_c_at_key_wait", ended_by(signal.SIGINT, typed(b"\x03")), {}),
    ("ctrl_backslash_at_key_wait", ended_by(signal.SIGQUIT, typed(b"\x1c")), {}),
    ("sigterm_at_key_wait", ended_by(signal.SIGTERM, sent(signal.SIGTERM)), {}),
    ("sighup_at_key_wait", ended_by(signal.SIGHUP, sent(signal.SIGHUP)), {}),
] + [
    (f"{name}_at_key_wait", ended_by(number, sent(number)), {})
    for name, number in ENDING_SIGNALS.items()
] + [
    # What the parent left ignored or blocked stays so.
    ("sighup_ignored_as_under_nohup", survives(sent(signal.SIGHUP)),
     {"ignored": [signal.SIGHUP]}),
    ("ctrl_c_ignored_as_in_the_background", survives(typed(b"\x03")),
     {"ignored": [signal.SIGINT, signal.SIGQUIT]}),
    ("ctrl_c_blocked_by_the_parent", survives(typed(b"\x03")), {"blocked": [signal.SIGINT]}),
    ("ctrl_c_after_the_key", ctrl_c_after_the_key, {}),
    ("hang_up_after_an_interrupted_wait", hang_up_after_an_interrupted_wait,
     {"ignored": [signal.SIGHUP]}),
    # The terminal's calls failing, or a signal at the worst moment, on purpose.
    ("terminal_settings_unreadable", line_ends_a_wait_without_key_mode,
     {"shim": "tcgetattr-fails"}),
    ("key_mode_refused", line_ends_a_wait_without_key_mode, {"shim": "tcsetattr-fails"}),
    ("errno_kept_by_the_handler", errno_kept_by_the_handler,
     {"shim": "tcsetattr-fails+stop-after-failed-read", "nonblocking": True}),
    # Under job control.
    ("ctrl_z_at_key_wait_under_job_control", stopped_under_job_control, {"shell": True}),
    ("bg_at_key_wait_under_job_control", backgrounded_under_job_control, {"shell": True}),
    ("stopped_as_key_mode_begins", stopped_as_key_mode_begins,
     {"shell": True, "shim": "stop-in-key-mode"}),
]


def shim_environment(shim, mode, emulated):
    if emulated:
        # For the emulated program only: qemu-user itself is a program of this machine.
        return {"QEMU_SET_ENV": f"LD_PRELOAD={shim},BUBBLE_SORT_SHIM={mode}"}
    # A sanitizer's runtime would insist on coming before the preloaded shim.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return {"LD_PRELOAD": shim, "BUBBLE_SORT_SHIM": mode, "ASAN_OPTIONS": asan}


def run_case(command, shim, case, options):
    options = dict(options)
    argv = list(command)
    extra = {}
    opened = []
    environment = {}
    if "shim" in options:
        environment = shim_environment(os.path.abspath(shim), options.pop("shim"),
                                       emulated=len(command) > 1)
    if options.pop("shell", False):
        # dash keeps no terminal settings of its own for a stopped job, unlike bash, so what
        # the terminal holds while the program is stopped is what the program left there.
        line = " ".join([f"{name}='{value}'" for name, value in environment.items()] + argv)
        argv = ["dash", "-i"]
        environment = {"PS1": SHELL_PROMPT.decode(), "ENV": ""}
        extra["command"] = line
    options["env"] = environment
    if "stdin_bytes" in options:
        read_end, write_end = os.pipe()
        os.write(write_end, options.pop("stdin_bytes"))
        os.close(write_end)
        options["stdin"] = read_end
        opened.append(read_end)
    if options.pop("stdout_pipe", False):
        read_end, write_end = os.pipe()
        options["stdout"] = write_end
        extra["output"] = read_end
        opened.append(read_end)
    proc, master, slave = start(argv, **options)
    if "stdout" in options:
        os.close(options["stdout"])
    before = termios.tcgetattr(slave)
    try:
        case(proc, master, slave, before, **extra)
        return []
    except Failure as failure:
        return [failure]
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        for fd in [master, slave] + opened:
            try:
                os.close(fd)
            except OSError:
                pass


# qemu-user keeps some of this machine's real-time signals for itself and numbers the rest of
# them anew for the program, so a real-time signal sent from here is not the one it gets.
NOT_UNDER_AN_EMULATOR = {"sigrtmin_1_at_key_wait"}


def main():
    program, shim = os.path.abspath(sys.argv[1]), sys.argv[2]
    command, _ = program_command([program] + sys.argv[3:])
    cases = CASES
    if len(command) > 1:
        for name in NOT_UNDER_AN_EMULATOR:
            print(f"skip {name}: the emulator numbers real-time signals anew")
        cases = [case for case in CASES if case[0] not in NOT_UNDER_AN_EMULATOR]
    return report((name, run_case(command, shim, case, options))
                  for name, case, options in cases)


if __name__ == "__main__":
    sys.exit(main())
