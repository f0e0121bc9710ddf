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


def start(program):
    master, slave = os.openpty()

    def become_terminal_owner():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    proc = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave,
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


def play_to_key_wait(proc, master):
    """Plays one repeat and one closing; returns the screen up to the key request."""
    screen = CLEAR_SCREEN + TITLE + SUBTITLE + PROMPT
    steps = [
        (b"", screen),
        (b"Zebra\r", b"Zebra\n" + RESULT + b"aberz" + REPEAT),
        (b"s\r", b"s\n" + screen),
        (b"ab\r", b"ab\n" + RESULT + b"ab" + REPEAT),
        (b"n\r", b"n\n" + CLEAR_SCREEN + CLOSING + KEY_REQUEST),
    ]
    seen = b""
    expected = b""
    for typed, shown in steps:
        os.write(master, typed)
        expected += on_screen(shown)
        seen = read_until(master, on_screen(shown), seen)
        if seen != expected:
            raise Failure(f"screen differs:\n  expected {expected!r}\n  actual   {seen!r}")
    time.sleep(0.3)
    if proc.poll() is not None:
        raise Failure(f"ended with {proc.returncode} instead of waiting for a key")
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


def key_ends_the_program(proc, master, slave, before):
    seen = play_to_key_wait(proc, master)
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


CASES = [
    ("key_ends_the_program", key_ends_the_program),
    ("ctrl_c_at_key_wait", ended_by(signal.SIGINT, typed(b"\x03"))),
    ("ctrl_backslash_at_key_wait", ended_by(signal.SIGQUIT, typed(b"\x1c"))),
    ("sigterm_at_key_wait", ended_by(signal.SIGTERM, sent(signal.SIGTERM))),
    ("sighup_at_key_wait", ended_by(signal.SIGHUP, sent(signal.SIGHUP))),
]


def run_case(program, case):
    proc, master, slave = start(program)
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
    return report((name, run_case(program, case)) for name, case in CASES)


if __name__ == "__main__":
    sys.exit(main())
