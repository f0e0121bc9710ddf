#!/usr/bin/env python3
"""Job control at the key wait, under dash and bash: Ctrl-Z, bg and fg give the shell its
settings while the program is away and bring the wait back in key mode, also on a non-blocking
terminal and for a stop at the worst moment; stty meanwhile is kept; a paste runs nothing.

Usage: terminal_job_control.py PROGRAM SHIM [RUNNER ...]   (see terminal_harness.py)
"""

import os
import sys
import tempfile
import termios
import time

import terminal_harness
from program_texts import KEY_REQUEST
from terminal_harness import (SETTLE, SHELL_PROMPT, TIMEOUT, Failure, changed_during_the_wait,
                              check_settings_back, key_back_to_the_shell, on_screen, processes,
                              read_until, shell_settings_at_prompt, to_key_wait_from_the_shell,
                              to_repeat_question_from_the_shell, until_prompt, wait_for_end,
                              wait_for_settings, in_key_mode)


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
    key_back_to_the_shell(master, slave, shell_settings)
    os.write(master, b"exit\r")
    wait_for_end(proc)


def stopped_under_job_control(proc, master, slave, before, command):
    """Ctrl-Z at the key wait, under an interactive shell that does not mend the terminal itself:
    while the program is stopped the shell has the settings as they were; after fg the wait is
    one key, unechoed, again; and a stop after the key has been read leaves the settings as
    they were when the program ends."""
    shell_settings = shell_settings_at_prompt(master, slave)

    to_key_wait_from_the_shell(master, slave, command)
    for _ in range(2):
        os.write(master, b"\x1a")
        until_prompt(master)
        if termios.tcgetattr(slave) != shell_settings:
            raise Failure("stopped at the key wait, the program left its settings to the shell")
        brought_back(master, slave)
    key_back_to_the_shell(master, slave, shell_settings)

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
            time.sleep(SETTLE)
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
    shell_settings = shell_settings_at_prompt(master, slave)
    to_key_wait_from_the_shell(master, slave, command)
    stopped_then_continued_in_the_background(proc, master, slave, shell_settings)
    brought_back_and_ended(proc, master, slave, shell_settings)


def stopped_at_the_key_request(master, slave, command):
    """Plays to the closing screen from the shell, where the shim stops the program; gives the
    shell's settings. The shell reports the stop right after the key request, maybe in the same
    read."""
    shell_settings = shell_settings_at_prompt(master, slave)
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
    key_back_to_the_shell(master, slave, changed)


RUNS = 8


def backgrounded_in_poll(proc, master, slave, before, command):
    """On a non-blocking terminal the wait is in poll, which brings no SIGTTIN in the
    background: Ctrl-Z, bg and fg must still bring key mode back, and the key request, every
    time."""
    shell_settings = shell_settings_at_prompt(master, slave)
    for run in range(RUNS):
        try:
            to_key_wait_from_the_shell(master, slave, command)
            stopped_then_continued_in_the_background(proc, master, slave, shell_settings)
            brought_back(master, slave)
            key_back_to_the_shell(master, slave, shell_settings)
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
    key_back_to_the_shell(master, slave, shell_settings)


CASES = [
    # name, case, how the terminal starts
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
    ]
    for shell in shells
]

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES))
