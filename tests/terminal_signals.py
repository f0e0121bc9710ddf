#!/usr/bin/env python3
"""Signals at the key wait: each that ends a program puts the terminal back first; one that
the parent left ignored or blocked stays so, also when it comes as it is caught; once the key
is read they are no longer held; a SIGCONT with no stop changes nothing; and a hang-up after an
interrupted wait ends it.

Usage: terminal_signals.py PROGRAM SHIM [RUNNER ...]   (see terminal_harness.py)
"""

import os
import select
import signal
import subprocess
import sys
import termios
import time

import terminal_harness
from case_report import status_fault
from terminal_harness import (SETTLE, Failure, at_key_wait, check_settings_back,
                              ends_with_status, hang_up, key_ends_the_wait, play_to_key_wait,
                              still_running, wait_for_settings, wait_until_state)


def typed(keys):
    return lambda proc, master: os.write(master, keys)


def sent(signal_number):
    return lambda proc, master: proc.send_signal(signal_number)


def ended_by(signal_number, send):
    def case(proc, master, slave, before):
        at_key_wait(proc, master, slave)
        send(proc, master)
        ends_with_status(proc, -signal_number)
        check_settings_back(slave, before)

    return case


def survives(send):
    """A signal that the program was started with ignored, or blocked, does not end the wait."""
    def case(proc, master, slave, before):
        seen = at_key_wait(proc, master, slave)
        send(proc, master)
        still_running(proc, "by a signal it was given ignored or blocked")
        key_ends_the_wait(proc, master, slave, before, seen)

    return case


def continued_with_no_stop(proc, master, slave, before):
    """A SIGCONT at the key wait with no stop before it changes nothing: no second key request,
    key mode as it was, and a key ends the wait."""
    seen = at_key_wait(proc, master, slave)
    key_mode = termios.tcgetattr(slave)
    proc.send_signal(signal.SIGCONT)
    time.sleep(SETTLE)
    if select.select([master], [], [], 0)[0]:
        raise Failure(f"a SIGCONT with no stop wrote {os.read(master, 4096)!r}")
    check_settings_back(slave, key_mode)
    key_ends_the_wait(proc, master, slave, before, seen)


def ctrl_c_after_the_key(proc, master, slave, before):
    """Once the key is read, the signals are no longer held: with output stopped the last line
    waits to be written, and Ctrl-C then ends the program as it would any other. (Ctrl-S is a
    key at the wait, so the output is stopped as a modem would stop it.)"""
    at_key_wait(proc, master, slave)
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
    fault = status_fault(status, -signal.SIGINT)
    if fault:
        raise Failure(fault)
    check_settings_back(slave, before)


def hang_up_after_an_interrupted_wait(proc, master, slave, before):
    """Under nohup a hang-up does not end the program, but after it the terminal reads as
    ended, and that must end the wait, also after a read that a signal interrupted: a count of
    0 is no failure, whatever errno still holds. The program is held stopped while the terminal
    is closed, so that the read it makes then, after the one that SIGCONT interrupts, is one of
    the hung-up terminal; it ends with status 1, since its last line feed cannot be written."""
    at_key_wait(proc, master, slave)
    proc.send_signal(signal.SIGTSTP)
    time.sleep(SETTLE)
    proc.send_signal(signal.SIGSTOP)
    wait_until_state(proc.pid, "T", "sent SIGSTOP")
    hang_up(master)
    ends_with_status(proc, 1)


def errno_kept_by_the_handler(proc, master, slave, before):
    """A signal that comes between a failed read and the look at its errno (the shim sends it
    there, on a non-blocking terminal) must leave errno as it was, although the handler's own
    calls fail: else "not yet" would look like a failure and end the wait with no key."""
    play_to_key_wait(proc, master)
    still_running(proc, "after a signal, with no key")
    os.write(master, b"k\r")
    ends_with_status(proc, 0)


ENDING_SIGNALS = {"sigusr1": signal.SIGUSR1, "sigusr2": signal.SIGUSR2, "sigalrm": signal.SIGALRM,
                  "sigpipe": signal.SIGPIPE, "sigvtalrm": signal.SIGVTALRM,
                  "sigxcpu": signal.SIGXCPU, "sigrtmin_1": signal.SIGRTMIN + 1}

CASES = [
    # name, case, how the terminal starts
    # Those that end a program put the terminal back first.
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
    # Also when it comes between the call that catches it and the look at what it did before.
    ("sighup_ignored_and_raised_as_caught", survives(sent(signal.SIGHUP)),
     {"ignored": [signal.SIGHUP], "shim": "hup-as-caught"}),
    ("ctrl_c_after_the_key", ctrl_c_after_the_key, {}),
    ("hang_up_after_an_interrupted_wait", hang_up_after_an_interrupted_wait,
     {"ignored": [signal.SIGHUP]}),
    ("sigcont_with_no_stop_changes_nothing", continued_with_no_stop, {}),
    # A signal at the worst moment, on purpose.
    ("errno_kept_by_the_handler", errno_kept_by_the_handler,
     {"shim": "tcsetattr-fails+stop-after-failed-read", "nonblocking": True}),
]

# qemu-user keeps some of this machine's real-time signals for itself and numbers the rest of
# them anew for the program, so a real-time signal sent from here is not the one it gets.
NOT_UNDER_AN_EMULATOR = {"sigrtmin_1_at_key_wait": "the emulator numbers real-time signals anew"}

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES, NOT_UNDER_AN_EMULATOR))
