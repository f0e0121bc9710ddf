#!/usr/bin/env python3
"""The key wait's keys and settings: a key taken whole, also in pieces, a paste thrown away
and nothing left for the shell, Ctrl-S and Ctrl-Q as keys, terminals set otherwise, and a line
of any length, or Ctrl-D, where the settings cannot be read or changed.

Usage: terminal_keys.py PROGRAM SHIM [RUNNER ...]   (see terminal_harness.py)
"""

import fcntl
import os
import struct
import sys
import termios
import time

import terminal_harness
from terminal_harness import (Failure, Inconclusive, at_key_wait, changed_during_the_wait,
                              check_settings_back, ends_with_status, key_ends_the_program,
                              on_screen, play_to_key_wait, read_until)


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


def ended_with_all_taken(proc, master, slave, before, size):
    ends_with_status(proc, 0)
    read_until(master, on_screen(b"\n"), b"")
    left = pending_input(slave)
    if left:
        raise Failure(f"{left} of the {size} bytes typed were left for the shell")
    check_settings_back(slave, before)


def whole_key_taken(keys):
    """A key that sends several bytes ends the wait with all of them read."""
    def case(proc, master, slave, before):
        at_key_wait(proc, master, slave)
        os.write(master, keys)
        ended_with_all_taken(proc, master, slave, before, len(keys))

    return case


GAP = 0.02
# The program waits a tenth of a second for the rest of a key; a gap that the test's own
# scheduling made wider than this proves nothing.
WIDEST_GAP = 0.08


def key_in_pieces(pieces):
    """A key whose bytes come apart, GAP apart, as on a serial line or a slow ssh link, is
    taken whole."""
    def case(proc, master, slave, before):
        at_key_wait(proc, master, slave)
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


def line_ends_a_wait_without_key_mode(proc, master, slave, before):
    """Where the terminal's settings cannot be read or changed, the wait takes a line, and at
    the end the program puts back nothing that it never changed."""
    play_to_key_wait(proc, master)
    changed = changed_during_the_wait(slave)
    os.write(master, b"k\r")
    ends_with_status(proc, 0)
    check_settings_back(slave, changed)


def long_line_taken_whole(length):
    """Without key mode the wait reads a line in pieces of its own size: a line longer than one
    piece is read to its Enter, and none of it is left for the shell."""
    def case(proc, master, slave, before):
        play_to_key_wait(proc, master)
        typed = b"k" * length + b"\r"
        os.write(master, typed)
        ended_with_all_taken(proc, master, slave, before, len(typed))

    return case


def line_wait_ended_by_ctrl_d(proc, master, slave, before):
    """Without key mode, Ctrl-D on an empty line ends the wait: a read of nothing, also after a
    "not yet" on a non-blocking terminal."""
    play_to_key_wait(proc, master)
    os.write(master, b"\x04")
    ends_with_status(proc, 0)
    check_settings_back(slave, before)


CASES = [
    # name, case, how the terminal starts
    ("key_wait_on_a_min_0_terminal", key_ends_the_program, {"min_0": True}),
    ("non_blocking_terminal", key_ends_the_program, {"nonblocking": True}),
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
    # The terminal's calls failing on purpose: the wait is a line.
    ("terminal_settings_unreadable", line_ends_a_wait_without_key_mode,
     {"shim": "tcgetattr-fails"}),
    ("key_mode_refused", line_ends_a_wait_without_key_mode, {"shim": "tcsetattr-fails"}),
    ("ctrl_d_ends_a_line_wait", line_wait_ended_by_ctrl_d, {"shim": "tcsetattr-fails"}),
    ("ctrl_d_ends_a_line_wait_non_blocking", line_wait_ended_by_ctrl_d,
     {"shim": "tcsetattr-fails", "nonblocking": True}),
    # A line of any length, around the size of the wait's reads (256 bytes) and beyond.
] + [
    (f"line_of_{length}_without_{without}", long_line_taken_whole(length), {"shim": shim})
    for length, without, shim in [(255, "key_mode", "tcsetattr-fails"),
                                  (256, "key_mode", "tcsetattr-fails"),
                                  (300, "key_mode", "tcsetattr-fails"),
                                  (300, "settings", "tcgetattr-fails"),
                                  (1000, "key_mode", "tcsetattr-fails")]
]

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES))
