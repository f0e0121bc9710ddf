#!/usr/bin/env python3
"""Signals at the key wait: each that ends a program puts the terminal back first; one that
the parent left ignored or blocked stays so, also when it comes as it is caught; once the key
is read they are no longer held; a SIGCONT with no stop changes nothing; a stop that the system
discards leaves the wait going; a hang-up after an interrupted wait ends it; and a key request
that cannot be written after a continue is not written again and again.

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
from program_texts import KEY_REQUEST
from terminal_harness import (SETTLE, Failure, at_key_wait, check_settings_back,
                              ends_with_status, hang_up, in_key_mode, key_ends_the_wait,
                              play_to_key_wait, read_until, still_running, wait_for_settings,
                              wait_until_state)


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


def stop_discarded(send):
    """With no job control (the program leads its own session, and no shell waits to take the
    terminal) the system discards a stop: the wait goes on in key mode, with no second key
    request, and a key ends it. On a non-blocking terminal the wait is a wait for the terminal
    to be readable, which the signal interrupts."""
    def case(proc, master, slave, before):
        seen = at_key_wait(proc, master, slave)
        send(proc, master)
        still_running(proc, "after a stop that the system discards")
        if select.select([master], [], [], 0)[0]:
            raise Failure(f"a stop that was discarded wrote {os.read(master, 4096)!r}")
        key_ends_the_wait(proc, master, slave, before, seen)

    return case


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


def key_request_unwritable(proc, master, slave, before, other=None, output=None):
    """Standard output elsewhere than the program's terminal, lost while the program is stopped
    by SIGSTOP (another terminal hung up, or a pipe whose reader has gone, SIGPIPE ignored), and
    its terminal taken meanwhile: after the continue the program asks for the key again, the
    write fails, and it waits for the key all the same rather than write again and again. The
    key ends it with status 1, since its last line feed cannot be written."""
    screen = other[0] if other else output
    os.write(master, b"Zebra\rn\r")
    read_until(screen, KEY_REQUEST, b"", anywhere=True)
    wait_for_settings(slave, in_key_mode, "one-key mode")
    proc.send_signal(signal.SIGSTOP)
    wait_until_state(proc.pid, "T", "sent SIGSTOP")
    hang_up(screen)  # also closes a pipe's read end
    termios.tcsetattr(slave, termios.TCSANOW, before)
    proc.send_signal(signal.SIGCONT)
    wait_for_settings(slave, in_key_mode, "one-key mode after the continue")
    wait_until_state(proc.pid, "S", "after the failed write")
    os.write(master, b"k")
    ends_with_status(proc, 1)
    check_settings_back(slave, before)


def errno_kept_by_the_handler(proc, master, slave, before):
    """A signal that comes between a failed read and the look at its errno (the shim sends it
    there, on a non-blocking terminal) must leave errno as it was, although the handler's own
    calls fail: else "not yet" would look like a failure and end the wait with no key."""
    play_to_key_wait(proc, master)
    still_running(proc, "after a signal, with no key")
    os.write(master, b"k\r")
    ends_with_status(proc, 0)


# Every signal whose default action ends a program, each name where this system has it; the
# program catches each one at the key wait, to put the terminal back first.
ENDING_SIGNAL_NAMES = ["SIGABRT", "SIGALRM", "SIGBUS", "SIGEMT", "SIGFPE", "SIGILL", "SIGLOST",
                       "SIGPIPE", "SIGPOLL", "SIGPROF", "SIGPWR", "SIGSEGV", "SIGSTKFLT",
                       "SIGSYS", "SIGTRAP", "SIGUSR1", "SIGUSR2", "SIGVTALRM", "SIGXCPU",
                       "SIGXFSZ"]
ENDING_SIGNALS = {name.lower(): getattr(signal, name) for name in ENDING_SIGNAL_NAMES
                  if hasattr(signal, name)}
# The real-time signals, at both ends of their range and inside it.
if hasattr(signal, "SIGRTMIN"):
    ENDING_SIGNALS.update({"sigrtmin": signal.SIGRTMIN, "sigrtmin_1": signal.SIGRTMIN + 1,
                           "sigrtmax_1": signal.SIGRTMAX - 1, "sigrtmax": signal.SIGRTMAX})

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
] + [
    # A stop that the system discards, on a blocking and a non-blocking terminal.
    (f"{name}_discarded{suffix}", stop_discarded(send), options)
    for name, send in [("ctrl_z", typed(b"\x1a")), ("sigtstp", sent(signal.SIGTSTP)),
                       ("sigttin", sent(signal.SIGTTIN)), ("sigttou", sent(signal.SIGTTOU))]
    for suffix, options in [("", {}), ("_non_blocking", {"nonblocking": True})]
] + [
    ("hang_up_after_an_interrupted_wait", hang_up_after_an_interrupted_wait,
     {"ignored": [signal.SIGHUP]}),
    ("sigcont_with_no_stop_changes_nothing", continued_with_no_stop, {}),
    ("key_request_to_a_hung_up_terminal", key_request_unwritable, {"other_output": True}),
    ("key_request_to_a_closed_pipe", key_request_unwritable,
     {"stdout_pipe": True, "ignored": [signal.SIGPIPE]}),
    # A signal at the worst moment, on purpose.
    ("errno_kept_by_the_handler", errno_kept_by_the_handler,
     {"shim": "tcsetattr-fails+stop-after-failed-read", "nonblocking": True}),
]

# qemu-user keeps some of this machine's real-time signals for itself and numbers the rest of
# them anew for the program, so a real-time signal sent from here is not the one it gets.
NOT_UNDER_AN_EMULATOR = {f"{name}_at_key_wait": "the emulator numbers real-time signals anew"
                         for name in ENDING_SIGNALS if name.startswith("sigrt")}

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES, NOT_UNDER_AN_EMULATOR))
