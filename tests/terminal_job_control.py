#!/usr/bin/env python3
"""Job control at the key wait, under dash and bash: Ctrl-Z, bg and fg give the shell its
settings while the program is away and bring the wait back in key mode, also on a non-blocking
terminal, for a stop at the worst moment, and for stops of every kind one after another; stty
meanwhile is kept; a paste runs nothing.
After SIGSTOP, which cannot be caught, the wait comes back as after Ctrl-Z wherever the shell
took the terminal at the stop, and keeps what stty changed meanwhile: flags, keys and speed.
Started in the background, the program clears nothing of the shell's screen.

Usage: terminal_job_control.py PROGRAM SHIM [RUNNER ...]   (see terminal_harness.py)
"""

import os
import signal
import sys
import tempfile
import termios
import time

import terminal_harness
from program_texts import CLEAR_SCREEN, KEY_REQUEST, PROMPT, REPEAT_QUESTION, SUBTITLE, TITLE
from terminal_harness import (CLOSING_SCREEN, SETTLE, SHELL_PROMPT, TIMEOUT, Failure,
                              changed_during_the_wait, check_settings_back, in_key_mode,
                              key_back_to_the_shell, on_screen, processes, read_until,
                              shell_settings_at_prompt, to_key_wait_from_the_shell,
                              to_repeat_question_from_the_shell, until_prompt, wait_for_end,
                              wait_for_settings, wait_until_state)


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


# The stop that cannot be caught, and a start in the background.

def the_job(shell):
    """The program: the shell's one child, and the leader of the job's process group."""
    return next(pid for pid, (parent, _) in processes().items() if parent == shell.pid)


def stopped_by_sigstop(proc, master, slave, command):
    """Plays to the key wait from the shell and stops the program there with SIGSTOP, which it
    cannot catch, as kill -STOP or a process manager would. Gives the shell's settings, the
    program, and whether the shell took the terminal at the stop: its settings are then no
    longer those that the key wait set."""
    shell_settings = shell_settings_at_prompt(master, slave)
    to_key_wait_from_the_shell(master, slave, command)
    key_mode = termios.tcgetattr(slave)
    program = the_job(proc)
    os.kill(program, signal.SIGSTOP)
    until_prompt(master)
    return shell_settings, program, termios.tcgetattr(slave) != key_mode


def continued_by_fg(master, program, command):
    """fg, up to the program's read: nothing typed after it can be the shell's."""
    os.write(master, b"fg\r")
    seen = read_until(master, on_screen(command.encode() + b"\n"), b"", anywhere=True)
    wait_until_state(program, "S", "continued by fg")
    return seen


def sigstop_then_fg(proc, master, slave, before, command):
    """SIGSTOP at the key wait, then fg. A shell that puts settings of its own on the terminal
    at the stop (bash) has taken it: the wait must find that out, and come back in key mode
    with the key request below the shell's lines. One that leaves key mode there (dash) gives
    no sign, and the wait goes on as it was. Either way a key ends it with the shell's
    settings."""
    shell_settings, program, taken = stopped_by_sigstop(proc, master, slave, command)
    if taken:
        brought_back(master, slave)
    else:
        continued_by_fg(master, program, command)
    key_back_to_the_shell(master, slave, shell_settings)


def sigstop_then_bg_and_fg(proc, master, slave, before, command):
    """SIGSTOP at the key wait, bg, and fg: in the background the job stops for its read and
    leaves the shell's settings alone; brought back, the wait is one key, unechoed, again, with
    the key request below the shell's lines."""
    shell_settings, _, _ = stopped_by_sigstop(proc, master, slave, command)
    at_the_stop = termios.tcgetattr(slave)
    os.write(master, b"bg\r")
    until_prompt(master)
    wait_until_stopped(proc, master, "continued in the background")
    if termios.tcgetattr(slave) != at_the_stop:
        raise Failure("continued in the background, the program took the shell's terminal")
    brought_back(master, slave)
    key_back_to_the_shell(master, slave, shell_settings)


# What stty may change while the program is stopped by SIGSTOP: flags of each of the four kinds,
# a key of the line editor, and the speed.
STTY_WHILE_STOPPED_BY_SIGSTOP = {
    "local_flag_and_key": "stty -echoctl erase '^H'",
    "control_flag": "stty hupcl",
    "speed": "stty 9600",
    "input_flag": "stty ixany",
    "output_flag": "stty ff1",
}


def with_the_change(settings, before, after):
    """settings with what changed from before to after: each flag, key and speed."""
    flags = [(kept & ~(old ^ new)) | (new & (old ^ new))
             for kept, old, new in zip(settings[:4], before[:4], after[:4])]
    speeds = [new if new != old else kept
              for kept, old, new in zip(settings[4:6], before[4:6], after[4:6])]
    keys = [new if new != old else kept
            for kept, old, new in zip(settings[6], before[6], after[6])]
    return flags + speeds + [keys]


def changed_while_stopped_by_sigstop(master, slave, shell_settings, stty):
    """Types the stty line at the shell; gives the shell's settings with its change, which the
    program must leave once it ends, whatever it found on the terminal meanwhile."""
    at_the_stop = termios.tcgetattr(slave)
    os.write(master, stty.encode() + b"\r")
    until_prompt(master)
    now = termios.tcgetattr(slave)
    if now == at_the_stop:
        raise Failure(f"{stty} did not change the settings: {now}")
    return with_the_change(shell_settings, at_the_stop, now)


def stty_while_stopped_by_sigstop(stty):
    """stty while the program is stopped by SIGSTOP, then fg and a key: the change is kept,
    also under a shell that leaves key mode on the terminal at the stop (dash), and the rest of
    the settings come back as the shell had them."""
    def case(proc, master, slave, before, command):
        shell_settings, _, _ = stopped_by_sigstop(proc, master, slave, command)
        changed = changed_while_stopped_by_sigstop(master, slave, shell_settings, stty)
        brought_back(master, slave)
        key_back_to_the_shell(master, slave, changed)

    return case


def stty_then_ended_while_stopped(stty):
    """stty while the program is stopped by SIGSTOP, then SIGTERM, which it gets as fg
    continues it: it ends with the shell's settings and the change."""
    def case(proc, master, slave, before, command):
        shell_settings, program, _ = stopped_by_sigstop(proc, master, slave, command)
        changed = changed_while_stopped_by_sigstop(master, slave, shell_settings, stty)
        os.kill(program, signal.SIGTERM)
        os.write(master, b"fg\r")
        until_prompt(master)
        check_settings_back(slave, changed)

    return case


# Stops of each kind at the key wait, each followed by fg: each function stops the program,
# checks what the shell has meanwhile, and brings the wait back.

def stop_by_keys(keys):
    """Ctrl-Z: the program puts the shell's settings back before it stops."""
    def stop(proc, master, slave, shell_settings, command):
        os.write(master, keys)
        until_prompt(master)
        if termios.tcgetattr(slave) != shell_settings:
            raise Failure("stopped at the key wait, the program left its settings to the shell")
        brought_back(master, slave)

    return stop


def stop_by_signal(signal_number):
    """A stop sent with kill: one that the program catches puts the shell's settings back
    first; SIGSTOP cannot be caught, and a shell that takes the terminal at the stop (bash)
    must be found out after fg."""
    def stop(proc, master, slave, shell_settings, command):
        key_mode = termios.tcgetattr(slave)
        os.kill(the_job(proc), signal_number)
        until_prompt(master)
        now = termios.tcgetattr(slave)
        if signal_number != signal.SIGSTOP and now != shell_settings:
            raise Failure(f"stopped by signal {signal_number} at the key wait, the program left "
                          "its settings to the shell")
        if now != key_mode:
            brought_back(master, slave)
        else:
            continued_by_fg(master, the_job(proc), command)
            wait_for_settings(slave, in_key_mode, "one-key mode again after fg")

    return stop


STOPS = {"ctrl_z": stop_by_keys(b"\x1a"), "sigtstp": stop_by_signal(signal.SIGTSTP),
         "sigttin": stop_by_signal(signal.SIGTTIN), "sigttou": stop_by_signal(signal.SIGTTOU),
         "sigstop": stop_by_signal(signal.SIGSTOP)}


def stopped_in_turn(*stops):
    """Stops one after another at the same key wait, each followed by fg: each brings key mode
    and the key request back, whatever stop came before it, and a key then ends the program
    with the shell's settings."""
    def case(proc, master, slave, before, command):
        shell_settings = shell_settings_at_prompt(master, slave)
        to_key_wait_from_the_shell(master, slave, command)
        for number, stop in enumerate(stops):
            try:
                STOPS[stop](proc, master, slave, shell_settings, command)
            except Failure as failure:
                raise Failure(f"at stop {number + 1}, {stop}: {failure}")
        key_back_to_the_shell(master, slave, shell_settings)

    return case


CLEAR_ESCAPES = [b"\x1b" + escape for escape in CLEAR_SCREEN.split(b"\x1b") if escape]


def started_in_the_background(proc, master, slave, before, command):
    """bubble-sort & at a prompt: the screen is the shell's, and nothing clears it, nor its
    lines; the job stops for its read. Brought to the foreground the dialogue goes on where it
    stands, and the next screen, in the foreground, is cleared."""
    until_prompt(master)
    shell_is_through(master)
    os.write(master, command.encode() + b" &\r")
    seen = read_until(master, on_screen(TITLE + SUBTITLE + PROMPT), b"", anywhere=True)
    wait_until_stopped(proc, master, "started in the background")
    seen += continued_by_fg(master, the_job(proc), command)
    os.write(master, b"Zebra\r")
    seen += read_until(master, on_screen(REPEAT_QUESTION), b"")
    if any(escape in seen for escape in CLEAR_ESCAPES):
        raise Failure(f"started in the background, the program cleared the screen: {seen!r}")
    os.write(master, b"n\r")
    read_until(master, on_screen(b"n\n" + CLOSING_SCREEN), b"")
    wait_for_settings(slave, in_key_mode, "one-key mode")
    os.write(master, b"k")
    until_prompt(master)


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
        # SIGSTOP, which the program cannot catch, at the key wait.
        ("sigstop_then_fg", sigstop_then_fg, {}, ["dash", "bash"]),
        ("sigstop_then_bg_and_fg", sigstop_then_bg_and_fg, {}, ["dash", "bash"]),
        ("non_blocking_sigstop_then_bg_and_fg", sigstop_then_bg_and_fg,
         {"shim": "nonblocking-input"}, ["dash", "bash_noediting"]),
        ("started_in_the_background", started_in_the_background, {}, ["dash", "bash"]),
        # A stop of one kind after another, or the same twice.
        ("ctrl_z_then_sigstop", stopped_in_turn("ctrl_z", "sigstop"), {}, ["dash", "bash"]),
        ("sigstop_then_ctrl_z", stopped_in_turn("sigstop", "ctrl_z"), {}, ["dash", "bash"]),
        ("sigstop_twice", stopped_in_turn("sigstop", "sigstop"), {}, ["bash"]),
        ("stopping_signals_in_turn",
         stopped_in_turn("sigtstp", "sigttin", "sigstop", "sigttou", "ctrl_z"), {},
         ["dash", "bash"]),
    ]
    for shell in shells
] + [
    (f"{name}_{change}_under_{shell}", case(stty), {"shell": shell})
    for change, stty in STTY_WHILE_STOPPED_BY_SIGSTOP.items()
    for name, case, shells in [
        ("stty_while_stopped_by_sigstop_kept", stty_while_stopped_by_sigstop,
         ["dash", "bash", "bash_noediting"]),
        ("stty_then_ended_while_stopped_by_sigstop", stty_then_ended_while_stopped,
         ["dash", "bash_noediting"]),
    ]
    for shell in shells
]

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES))
