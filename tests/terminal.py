#!/usr/bin/env python3
"""Plays the program on a pseudo-terminal: what only a terminal shows.

Usage: terminal.py PROGRAM SHIM [RUNNER ...]   (SHIM: the library that terminal_shim.cpp builds;
       RUNNER: qemu-user, with its options)

The clear comes before each title and before the closing line; each text is on the screen
before the program waits; at the end it waits for one key, unechoed, takes it whole and leaves
nothing of it, or of a paste, for the shell; and whatever ends the wait, a key or a signal, the
terminal's settings are left as they were when the program last entered key mode.
"""

import fcntl
import os
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

from case_report import program_command, report
from program_texts import (CLEAR_SCREEN, CLOSING, KEY_REQUEST, PROMPT, REPEAT_QUESTION,
                           RESULT, SUBTITLE, TITLE)

TIMEOUT = 10


def on_screen(text):
    """What the terminal shows for text: its line feeds become CR LF."""
    return text.replace(b"\n", b"\r\n")


class Failure(Exception):
    pass


class Inconclusive(Exception):
    """The test itself was too slow to make the moment it wanted; the case is run again."""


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


def read_until(master, wanted, seen, anywhere=False):
    """Reads the screen until it ends with wanted (or, anywhere, holds it); returns all that was
    read."""
    deadline = time.monotonic() + TIMEOUT
    while not (wanted in seen if anywhere else seen.endswith(wanted)):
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
        (b"Zebra\r", b"Zebra\n" + RESULT + b"aberz" + REPEAT_QUESTION),
        (b"s\r", b"s\n" + screen),
        (b"ab\r", b"ab\n" + RESULT + b"ab" + REPEAT_QUESTION),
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
        ended_with_all_taken(proc, master, slave, before, len(keys))

    return case


def ended_with_all_taken(proc, master, slave, before, size):
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    read_until(master, on_screen(b"\n"), b"")
    left = pending_input(slave)
    if left:
        raise Failure(f"{left} of the {size} bytes typed were left for the shell")
    check_settings_back(slave, before)


GAP = 0.02
# The program waits a tenth of a second for the rest of a key; a gap that the test's own
# scheduling made wider than this proves nothing.
WIDEST_GAP = 0.08


def key_in_pieces(pieces):
    """A key whose bytes come apart, GAP apart, as on a serial line or a slow ssh link, is
    taken whole."""
    def case(proc, master, slave, before):
        play_to_key_wait(proc, master)
        wait_for_settings(slave, in_key_mode, "one-key mode")
        widest = 0
        for number, piece in enumerate(pieces):
            if number:
                time.sleep(GAP)
                widest = max(widest, time.monotonic() - last)
            os.write(master, piece)
            last = time.monotonic()
        if widest > WIDEST_GAP:
            raise Inconclusive(f"the pieces came {widest:.3f} s apart")
        ended_with_all_taken(proc, master, slave, before, sum(map(len, pieces)))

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
        (b"\x04", RESULT + b"aberz" + REPEAT_QUESTION + CLOSING_SCREEN),
    ])
    key_ends_the_wait(proc, master, slave, before, seen)


def ended_at_the_question(proc, master, slave, before):
    seen = play(master, [
        (b"", SCREEN),
        (b"Zebra\r", b"Zebra\n" + RESULT + b"aberz" + REPEAT_QUESTION),
        (b"\x04", CLOSING_SCREEN),
    ])
    key_ends_the_wait(proc, master, slave, before, seen)


SHELL_PROMPT = b"READY> "


def until_prompt(master):
    # Anywhere: dash may say that it turns a non-blocking terminal back after its prompt.
    read_until(master, SHELL_PROMPT, b"", anywhere=True)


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
    read_until(master, on_screen(REPEAT_QUESTION), b"")


def to_key_wait_from_the_shell(master, slave, command):
    to_repeat_question_from_the_shell(master, command)
    os.write(master, b"n\r")
    read_until(master, on_screen(KEY_REQUEST), b"")
    wait_for_settings(slave, in_key_mode, "one-key mode")


def processes():
    """Each process's parent and state, as /proc says them (S: asleep, T: stopped)."""
    found = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        found[int(entry)] = (int(fields[1]), fields[0])
    return found


def wait_until_asleep(proc, why):
    """Until proc's last descendant, or proc itself (the program, under a shell and setsid's
    fork, or alone), sleeps: between the key request and its read the program makes no call
    that sleeps."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        found = processes()
        last = proc.pid
        while children := [pid for pid, (parent, _) in found.items() if parent == last]:
            last = children[0]
        if found.get(last, (0, ""))[1] == "S":
            return
        if time.monotonic() > deadline:
            raise Failure(f"{why}, the program never waited")
        time.sleep(0.02)


def wait_until_stopped(shell, master, why):
    """Continued in the background, the job stops as soon as it would read the terminal, with
    nothing typed: /proc says it is stopped. Then the shell's jobs say Stopped, and its fg will
    send SIGCONT. (A shell that has not yet seen the stop thinks the job runs, and its fg sends
    none; and a line typed at the shell would wake a program that waits in poll.)"""
    deadline = time.monotonic() + TIMEOUT
    while [state for parent, state in processes().values() if parent == shell.pid] != ["T"]:
        if time.monotonic() > deadline:
            raise Failure(f"{why}, the job did not stop")
        time.sleep(0.02)
    while True:
        os.write(master, b"jobs\r")
        seen = read_until(master, SHELL_PROMPT, b"", anywhere=True)
        if b"Stopped" in seen:
            return
        if time.monotonic() > deadline:
            raise Failure(f"{why}, the job did not stop: {seen[-200:]!r}")
        time.sleep(0.05)


def brought_back(master, slave):
    """fg: the key is asked for again, below the shell's job line, and the wait is one key,
    unechoed, again."""
    os.write(master, b"fg\r")
    seen = read_until(master, on_screen(KEY_REQUEST), b"")
    if seen.count(KEY_REQUEST) != 1:
        raise Failure(f"the key request shown more than once after fg: {seen!r}")
    wait_for_settings(slave, in_key_mode, "one-key mode again after fg")


def brought_back_and_ended(proc, master, slave, shell_settings):
    """fg, and the key ends the program with the shell's settings as they were; then the shell
    ends."""
    brought_back(master, slave)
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
        brought_back(master, slave)
    os.write(master, b"k")
    until_prompt(master)
    check_settings_back(slave, shell_settings)

    to_key_wait_from_the_shell(master, slave, command)
    # Output held, the key read (the settings are back), a stop while the last line waits to be
    # written, fg, output on.
    termios.tcflow(slave, termios.TCOOFF)
    try:
        os.write(master, b"k")
        wait_for_settings(slave, lambda now: now == shell_settings,
                          "its settings back after the key")
        for keys in (b"\x1a", b"fg\r"):
            os.write(master, keys)
            time.sleep(0.3)
    finally:
        termios.tcflow(slave, termios.TCOON)
    until_prompt(master)
    check_settings_back(slave, shell_settings)
    os.write(master, b"exit\r")
    wait_for_end(proc)


def stopped_then_continued_in_the_background(proc, master, slave, shell_settings):
    """Ctrl-Z at the key wait, then bg: the job must stop again for its read, and leave the
    shell's settings alone meanwhile."""
    os.write(master, b"\x1a")
    until_prompt(master)
    os.write(master, b"bg\r")
    until_prompt(master)
    wait_until_stopped(proc, master, "continued in the background")
    if termios.tcgetattr(slave) != shell_settings:
        raise Failure("continued in the background, the program took the shell's terminal")


def backgrounded_under_job_control(proc, master, slave, before, command):
    """Ctrl-Z at the key wait, then bg: the job reads in the background and is stopped for it,
    and the shell keeps its settings all along; fg brings the wait back, in one-key mode."""
    until_prompt(master)
    shell_settings = termios.tcgetattr(slave)
    to_key_wait_from_the_shell(master, slave, command)
    stopped_then_continued_in_the_background(proc, master, slave, shell_settings)
    brought_back_and_ended(proc, master, slave, shell_settings)


def stopped_at_the_key_request(master, slave, command):
    """Plays to the closing screen from the shell, where the shim stops the program; gives the
    shell's settings. The shell reports the stop right after the key request, maybe in the same
    read."""
    until_prompt(master)
    shell_settings = termios.tcgetattr(slave)
    to_repeat_question_from_the_shell(master, command)
    os.write(master, b"n\r")
    seen = read_until(master, SHELL_PROMPT, b"")
    if on_screen(KEY_REQUEST) not in seen:
        raise Failure(f"no key request before the stop: {seen[-200:]!r}")
    return shell_settings


def stopped_as_key_mode_begins(proc, master, slave, before, command):
    """A stop that comes the moment key mode is entered (the shim raises it from inside the
    call) must find the signals already caught and the settings' flag already set."""
    shell_settings = stopped_at_the_key_request(master, slave, command)
    if termios.tcgetattr(slave) != shell_settings:
        raise Failure("stopped as key mode began, the program left its settings to the shell")
    brought_back_and_ended(proc, master, slave, shell_settings)


def ctrl_c_after_the_key(proc, master, slave, before):
    """Once the key is read, the signals are no longer held: with output stopped the last line
    waits to be written, and Ctrl-C then ends the program as it would any other. (Ctrl-S is a
    key at the wait, so the output is stopped as a modem would stop it.)"""
    play_to_key_wait(proc, master)
    wait_for_settings(slave, in_key_mode, "one-key mode")
    termios.tcflow(slave, termios.TCOOFF)
    try:
        os.write(master, b"k")
        wait_for_settings(slave, lambda now: now == before, "its settings back after the key")
        os.write(master, b"\x03")
        status = proc.wait(2)
    except subprocess.TimeoutExpired:
        raise Failure("Ctrl-C after the key did not end the program")
    finally:
        termios.tcflow(slave, termios.TCOON)
    if status != -signal.SIGINT:
        raise Failure(f"status {status}, expected death by SIGINT")
    check_settings_back(slave, before)


def shell_is_through(master):
    """Waits until the shell has run all that it read before a command of the test's own."""
    os.write(master, b'echo MA""RK\r')
    seen = read_until(master, b"MARK\r\n", b"", anywhere=True)
    read_until(master, SHELL_PROMPT, seen[seen.index(b"MARK\r\n"):], anywhere=True)


PASTE = b"abcdefghij " * 6 + b"\r" + b"touch %s\r"


def paste_at_key_wait(proc, master, slave, before, command):
    """Two lines pasted at the key request, the second a command: the paste is thrown away,
    and the shell runs none of it."""
    until_prompt(master)
    with tempfile.TemporaryDirectory() as directory:
        ran = os.path.join(directory, "ran-by-the-shell")
        to_key_wait_from_the_shell(master, slave, command)
        os.write(master, PASTE % ran.encode())
        until_prompt(master)
        shell_is_through(master)
        if os.path.exists(ran):
            raise Failure("a command pasted at the key wait was run by the shell")


STTY_WHILE_STOPPED = b"stty erase '^H' -ixon tostop\r"


def settings_changed_while_stopped(proc, master, slave, before, command):
    """stty while the program is stopped at the key wait, then fg and a key: the change is kept,
    since the settings put back are those read as key mode was last entered."""
    until_prompt(master)
    to_key_wait_from_the_shell(master, slave, command)
    os.write(master, b"\x1a")
    until_prompt(master)
    os.write(master, STTY_WHILE_STOPPED)
    until_prompt(master)
    changed = termios.tcgetattr(slave)
    if (changed[6][termios.VERASE] != b"\x08" or changed[0] & termios.IXON
            or not changed[3] & termios.TOSTOP):
        raise Failure(f"stty did not change the settings: {changed}")
    brought_back(master, slave)
    os.write(master, b"k")
    until_prompt(master)
    check_settings_back(slave, changed)


RUNS = 8


def backgrounded_in_poll(proc, master, slave, before, command):
    """On a non-blocking terminal the wait is in poll, which brings no SIGTTIN in the
    background: Ctrl-Z, bg and fg must still bring key mode back, and the key request, every
    time."""
    until_prompt(master)
    shell_settings = termios.tcgetattr(slave)
    for run in range(RUNS):
        try:
            to_key_wait_from_the_shell(master, slave, command)
            stopped_then_continued_in_the_background(proc, master, slave, shell_settings)
            brought_back(master, slave)
            os.write(master, b"k")
            until_prompt(master)
            check_settings_back(slave, shell_settings)
        except Failure as failure:
            raise Failure(f"run {run + 1} of {RUNS}: {failure}")


def stopped_before_the_settings_are_read(proc, master, slave, before, command):
    """Stopped after the key request, before the settings are read (the shim stops it there),
    then bg while a shell's line editor holds the terminal with settings of its own (the test
    plays the editor): the program must not take those for the terminal's, and put them back
    at the end, after fg."""
    shell_settings = stopped_at_the_key_request(master, slave, command)
    changed_during_the_wait(slave)
    os.write(master, b"bg\r")
    until_prompt(master)
    wait_until_stopped(proc, master, "continued in the background")
    termios.tcsetattr(slave, termios.TCSANOW, shell_settings)
    brought_back(master, slave)
    os.write(master, b"k")
    until_prompt(master)
    check_settings_back(slave, shell_settings)


def another_sessions_terminal(ending):
    """setsid -w at a prompt: the terminal is the shell's job's, not the program's. The wait
    reads a line with the terminal as it is, and never changes its settings; Ctrl-C ends
    setsid, not the program, and gives the shell its terminal as it was."""
    def case(proc, master, slave, before, command):
        until_prompt(master)
        shell_settings = termios.tcgetattr(slave)
        to_repeat_question_from_the_shell(master, command)
        os.write(master, b"n\r")
        seen = read_until(master, on_screen(KEY_REQUEST), b"")
        wait_until_asleep(proc, "at the key request")
        check_settings_back(slave, shell_settings)
        os.write(master, b"k")
        read_until(master, b"k", seen)
        check_settings_back(slave, shell_settings)
        os.write(master, ending)
        until_prompt(master)
        check_settings_back(slave, shell_settings)

    return case


def terminal_of_no_session(proc, master, slave, before, other):
    """Standard input a terminal that is no session's, the program's own being another: the
    wait reads a line there, with its settings as they are."""
    other_master, other_slave = other
    other_before = termios.tcgetattr(other_slave)
    os.write(other_master, b"Zebra\rn\r")
    read_until(master, on_screen(KEY_REQUEST), b"", anywhere=True)
    wait_until_asleep(proc, "at the key request")
    check_settings_back(other_slave, other_before)
    os.write(other_master, b"k")
    read_until(other_master, b"k", b"")
    check_settings_back(other_slave, other_before)
    os.write(other_master, b"\r")
    status = wait_for_end(proc)
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    check_settings_back(other_slave, other_before)


def foreground_group(proc):
    """The terminal's foreground process group, as the shell's own entry in /proc says it."""
    with open(f"/proc/{proc.pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[5])


def under_nohup(example, status, playing):
    """The README's nohup examples, typed at a shell: status is what the shell then shows."""
    def case(proc, master, slave, before, command):
        until_prompt(master)
        shell_settings = termios.tcgetattr(slave)
        with tempfile.TemporaryDirectory() as directory:
            line = f"cd {directory} && {example.format(command)}; echo STATUS=$?"
            if playing:
                to_key_wait_from_the_shell(master, slave, line)
                os.killpg(foreground_group(proc), signal.SIGHUP)
                os.write(master, b"k")
            else:
                os.write(master, line.encode() + b"\r")
            read_until(master, f"\r\nSTATUS={status}\r\n".encode() + SHELL_PROMPT, b"",
                       anywhere=True)
            with open(os.path.join(directory, "nohup.out"), "rb") as output:
                written = output.read()
        if not playing and not written.endswith(b"bubble-sort: standard input: Bad file descriptor\n"):
            raise Failure(f"nohup.out ends with {written[-100:]!r}")
        check_settings_back(slave, shell_settings)

    return case


SESSION = b"Zebra\nn\n"
SESSION_TEXTS = TITLE + SUBTITLE + PROMPT + RESULT + b"aberz" + REPEAT_QUESTION + CLOSING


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
    ("paste_thrown_away", whole_key_taken(b"parole incollate " * 20 + b"\r" * 3), {}),
    ("ctrl_s_is_a_key", whole_key_taken(b"\x13"), {}),
    ("ctrl_q_is_a_key", whole_key_taken(b"\x11"), {}),
    # A key's bytes that come apart, as on a serial line.
    ("arrow_key_in_two_pieces", key_in_pieces([b"\x1b", b"[A"]), {}),
    ("arrow_key_in_three_pieces", key_in_pieces([b"\x1b", b"[", b"A"]), {}),
    ("function_key_in_pieces", key_in_pieces([b"\x1b", b"[1", b"5~"]), {}),
    ("utf8_letter_in_pieces", key_in_pieces([b"\xc3", b"\xa8"]), {}),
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
    ("input_from_a_terminal_of_no_session", terminal_of_no_session, {"other_input": True}),
    ("errno_kept_by_the_handler", errno_kept_by_the_handler,
     {"shim": "tcsetattr-fails+stop-after-failed-read", "nonblocking": True}),
    # Under job control.
    ("ctrl_z_at_key_wait_under_job_control", stopped_under_job_control, {"shell": True}),
    ("bg_at_key_wait_under_job_control", backgrounded_under_job_control, {"shell": True}),
    ("stopped_as_key_mode_begins", stopped_as_key_mode_begins,
     {"shell": True, "shim": "stop-in-key-mode"}),
] + [
    (f"{name}_under_{shell}", case, dict(options, shell=shell))
    for name, case, options, shells in [
        ("paste_at_key_wait", paste_at_key_wait, {}, ["dash", "bash"]),
        ("stty_while_stopped_kept", settings_changed_while_stopped, {},
         ["dash", "bash_noediting"]),
        ("non_blocking_bg_and_fg", backgrounded_in_poll, {"shim": "nonblocking-input"},
         ["dash", "bash_noediting"]),
        ("stopped_before_the_settings_are_read", stopped_before_the_settings_are_read,
         {"shim": "stop-before-settings-read"}, ["dash"]),
        ("setsid_ended_by_enter", another_sessions_terminal(b"\r"), {"prefix": "setsid -w"},
         ["dash"]),
        ("setsid_ended_by_ctrl_c", another_sessions_terminal(b"\x03"), {"prefix": "setsid -w"},
         ["dash"]),
        ("nohup_at_a_terminal", under_nohup("nohup {}", 1, playing=False), {}, ["dash"]),
        ("nohup_given_the_terminal",
         under_nohup("nohup sh -c 'exec {} < /dev/tty > /dev/tty'", 0, playing=True), {},
         ["dash"]),
    ]
    for shell in shells
]

# Interactive shells, with no start-up files of their own. dash keeps no terminal settings of
# its own for a stopped job, unlike bash, so what the terminal holds while the program is
# stopped is what the program left there; bash's line editor holds the terminal at its prompt.
SHELLS = {
    "dash": ["dash", "-i"],
    "bash": ["bash", "--norc", "--noprofile", "-i"],
    "bash_noediting": ["bash", "--norc", "--noprofile", "--noediting", "-i"],
}


def shim_environment(shim, mode, emulated):
    if emulated:
        # For the emulated program only: qemu-user itself is a program of this machine.
        return {"QEMU_SET_ENV": f"LD_PRELOAD={shim},BUBBLE_SORT_SHIM={mode}"}
    # A sanitizer's runtime would insist on coming before the preloaded shim.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return {"LD_PRELOAD": shim, "BUBBLE_SORT_SHIM": mode, "ASAN_OPTIONS": asan}


def run_case(command, shim, case, options, attempts_left=2):
    failures = try_case(command, shim, case, options, attempts_left)
    if failures is None:
        return run_case(command, shim, case, options, attempts_left - 1)
    return failures


def try_case(command, shim, case, options, attempts_left):
    """The case's failures, or None where it was inconclusive and may be run again."""
    options = dict(options)
    argv = list(command)
    extra = {}
    opened = []
    environment = {}
    if "shim" in options:
        environment = shim_environment(os.path.abspath(shim), options.pop("shim"),
                                       emulated=len(command) > 1)
    shell = options.pop("shell", None)
    prefix = options.pop("prefix", None)
    if shell:
        line = " ".join([f"{name}='{value}'" for name, value in environment.items()]
                        + ([prefix] if prefix else []) + argv)
        argv = SHELLS["dash" if shell is True else shell]
        environment = {"PS1": SHELL_PROMPT.decode(), "ENV": "", "HISTFILE": "/dev/null"}
        extra["command"] = line
    options["env"] = environment
    if "stdin_bytes" in options:
        read_end, write_end = os.pipe()
        os.write(write_end, options.pop("stdin_bytes"))
        os.close(write_end)
        options["stdin"] = read_end
        opened.append(read_end)
    if options.pop("other_input", False):
        other_master, other_slave = os.openpty()
        options["stdin"] = other_slave
        extra["other"] = (other_master, other_slave)
        opened += [other_master, other_slave]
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
    except Inconclusive as inconclusive:
        if attempts_left == 0:
            return [Failure(f"inconclusive every time: {inconclusive}")]
        return None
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
