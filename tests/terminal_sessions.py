#!/usr/bin/env python3
"""Terminals that are not the program's own, and nohup: setsid -w at a prompt, standard input
a terminal of no session, and the README's nohup examples, typed at a shell.

Usage: terminal_sessions.py PROGRAM SHIM [RUNNER ...]   (see terminal_harness.py)
"""

import os
import signal
import sys
import tempfile
import termios
import time

import terminal_harness
from program_texts import KEY_REQUEST, STANDARD_INPUT, error_line
from terminal_harness import (CLOSING_SCREEN, SHELL_PROMPT, TIMEOUT, Failure, check_settings_back,
                              ends_with_status, on_screen, process_stat, processes, read_until,
                              shell_settings_at_prompt, to_key_wait_from_the_shell,
                              to_repeat_question_from_the_shell, until_prompt)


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


def another_sessions_terminal(ending):
    """setsid -w at a prompt: the terminal is the shell's job's, not the program's. Having no
    terminal of its own, the program has no foreground to ask of, and clears the screen as
    ever. The wait reads a line with the terminal as it is, and never changes its settings;
    Ctrl-C ends setsid, not the program, and gives the shell its terminal as it was."""
    def case(proc, master, slave, before, command):
        shell_settings = shell_settings_at_prompt(master, slave)
        to_repeat_question_from_the_shell(master, command)
        os.write(master, b"n\r")
        seen = read_until(master, on_screen(b"n\n" + CLOSING_SCREEN), b"")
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
    ends_with_status(proc, 0)
    check_settings_back(other_slave, other_before)


def foreground_group(proc):
    """The terminal's foreground process group, as the shell's own entry in /proc says it."""
    return int(process_stat(proc.pid)[5])


def under_nohup(example, status, playing):
    """The README's nohup examples, typed at a shell: status is what the shell then shows."""
    def case(proc, master, slave, before, command):
        shell_settings = shell_settings_at_prompt(master, slave)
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
        if not playing and not written.endswith(error_line(STANDARD_INPUT,
                                                           b"Bad file descriptor")):
            raise Failure(f"nohup.out ends with {written[-100:]!r}")
        check_settings_back(slave, shell_settings)

    return case



CASES = [
    # name, case, how the terminal starts
    ("input_from_a_terminal_of_no_session", terminal_of_no_session, {"other_input": True}),
] + [
    (f"{name}_under_{shell}", case, dict(options, shell=shell))
    for name, case, options, shells in [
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

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES))
