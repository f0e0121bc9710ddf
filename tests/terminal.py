#!/usr/bin/env python3
"""Plays the program on a pseudo-terminal: what only a terminal shows.

Usage: terminal.py PROGRAM

The clear comes before each title and before the closing line; each text is on the screen
before the program waits; at the end it waits for one key, unechoed, and whatever ends the
wait, a key or a signal, the terminal's settings are left as they were.
"""

import fcntl
import os
import resource
import select
import signal
import subprocess
import sys
import termios
import time

from case_report import report
from program_texts import (CLEAR_SCREEN, CLOSING, KEY_REQUEST, PROMPT, REPEAT, RESULT,
                           SUBTITLE, TITLE)

TIMEOUT = 10


def on_screen(text):
    """What the terminal shows for text: its line feeds become CR LF."""
    return text.replace(b"\n", b"\r\n")


class Failure(Exception):
    pass


def start(argv, term="xterm", min_0=False, env=None):
    """Starts argv as the session leader of a new pseudo-terminal."""
    master, slave = os.openpty()
    if min_0:
        settings = termios.tcgetattr(slave)
        settings[6][termios.VMIN] = 0
        termios.tcsetattr(slave, termios.TCSANOW, settings)

    def become_terminal_owner():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    environment = {k: v for k, v in os.environ.items() if k != "TERM"}
    if term is not None:
        environment["TERM"] = term
    environment.update(env or {})
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=environment,
                            start_new_session=True, preexec_fn=become_terminal_owner)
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
        send(proc, master)
        status = wait_for_end(proc)
        if status != -signal_number:
            raise Failure(f"status {status}, expected death by signal {signal_number}")
        check_settings_back(slave, before)

    return case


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


def stopped_under_job_control(proc, master, slave, before, program):
    """Ctrl-Z at the key wait, under an interactive shell that does not mend the terminal itself:
    while the program is stopped the shell has the settings as they were; after fg the wait is
    one key, unechoed, again; and a stop after the key has been read leaves the settings as
    they were when the program ends."""
    until_prompt(master)
    shell_settings = termios.tcgetattr(slave)
    key_mode = lambda settings: not settings[3] & (termios.ICANON | termios.ECHO)

    def to_key_wait():
        os.write(master, program.encode() + b"\r")
        read_until(master, on_screen(PROMPT), b"")
        os.write(master, b"Zebra\r")
        read_until(master, on_screen(REPEAT), b"")
        os.write(master, b"n\r")
        read_until(master, on_screen(KEY_REQUEST), b"")
        wait_for_settings(slave, key_mode, "one-key mode")

    to_key_wait()
    for _ in range(2):
        os.write(master, b"\x1a")
        until_prompt(master)
        if termios.tcgetattr(slave) != shell_settings:
            raise Failure("stopped at the key wait, the program left its settings to the shell")
        os.write(master, b"fg\r")
        wait_for_settings(slave, key_mode, "one-key mode again after fg")
    os.write(master, b"k")
    until_prompt(master)
    check_settings_back(slave, shell_settings)

    to_key_wait()
    # Output held, the key read, a stop while the last line waits to be written, fg, output on.
    for keys in (b"\x13", b"k", b"\x1a", b"fg\r", b"\x11"):
        os.write(master, keys)
        time.sleep(0.3)
    until_prompt(master)
    check_settings_back(slave, shell_settings)
    os.write(master, b"exit\r")
    wait_for_end(proc)


CASES = [
    # name, case, how the terminal starts
    ("key_ends_the_program", key_ends_the_program, {}),
    ("dumb_terminal_gets_no_escapes", lambda *a: key_ends_the_program(*a, clear=b""),
     {"term": "dumb"}),
    ("no_term_gets_no_escapes", lambda *a: key_ends_the_program(*a, clear=b""), {"term": None}),
    ("key_wait_on_a_min_0_terminal", key_ends_the_program, {"min_0": True}),
    ("ctrl_d_twice_after_a_word", ended_after_a_word, {}),
    ("ctrl_d_at_the_question", ended_at_the_question, {}),
    ("ctrl_c_at_key_wait", ended_by(signal.SIGINT, typed(b"\x03")), {}),
    ("ctrl_backslash_at_key_wait", ended_by(signal.SIGQUIT, typed(b"\x1c")), {}),
    ("sigterm_at_key_wait", ended_by(signal.SIGTERM, sent(signal.SIGTERM)), {}),
    ("sighup_at_key_wait", ended_by(signal.SIGHUP, sent(signal.SIGHUP)), {}),
    ("ctrl_z_at_key_wait_under_job_control", stopped_under_job_control, {"shell": True}),
]


def run_case(program, case, options):
    options = dict(options)
    argv = [program]
    if options.pop("shell", False):
        # dash keeps no terminal settings of its own for a stopped job, unlike bash, so what
        # the terminal holds while the program is stopped is what the program left there.
        argv = ["dash", "-i"]
        options["env"] = {"PS1": SHELL_PROMPT.decode(), "ENV": ""}
        case = (lambda c: lambda *a: c(*a, program=os.path.abspath(program)))(case)
    proc, master, slave = start(argv, **options)
    before = termios.tcgetattr(slave)
    try:
        case(proc, master, slave, before)
        return []
    except Failure as failure:
        return [failure]
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)
        os.close(slave)


def main():
    program = sys.argv[1]
    return report((name, run_case(program, case, options)) for name, case, options in CASES)


if __name__ == "__main__":
    sys.exit(main())
