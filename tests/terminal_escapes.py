#!/usr/bin/env python3
"""Where nobody sits at the terminal, or it cannot show escapes: no clear for a dumb, empty or
missing TERM, a whole scripted dialogue left on the screen, and screens piped away.

Usage: terminal_escapes.py PROGRAM SHIM [RUNNER ...]   (see terminal_harness.py)
"""

import os
import sys

import terminal_harness
from program_texts import CLOSING, KEY_REQUEST, ZEBRA_SESSION, ZEBRA_TYPED
from terminal_harness import (Failure, check_settings_back, ends_with_status, in_key_mode,
                              key_ends_the_program, on_screen, play, read_until,
                              wait_for_settings)

def without_escapes(*args):
    return key_ends_the_program(*args, clear=b"")


def scripted_onto_the_screen(proc, master, slave, before):
    """printf 'Zebra\\nn\\n' | bubble-sort at a terminal: nobody is at the console, so it is
    not cleared, and the whole dialogue stays on the screen, with no key wait."""
    ends_with_status(proc, 0)
    seen = read_until(master, on_screen(CLOSING), b"")
    if seen != on_screen(ZEBRA_SESSION):
        raise Failure(f"screen {seen!r}, expected {on_screen(ZEBRA_SESSION)!r}")


def screen_piped_away(proc, master, slave, before, output):
    """Typed at a terminal, with the screens piped away: nothing is cleared, and the key wait,
    which follows standard input, still comes."""
    play(master, [(b"Zebra\r", b"Zebra\n"), (b"n\r", b"n\n")])
    wait_for_settings(slave, in_key_mode, "one-key mode")
    os.write(master, b"k")
    ends_with_status(proc, 0)
    with os.fdopen(os.dup(output), "rb") as pipe:
        piped = pipe.read()
    if piped != ZEBRA_SESSION + KEY_REQUEST + b"\n":
        raise Failure(f"piped {piped!r}")
    check_settings_back(slave, before)


CASES = [
    # name, case, how the terminal starts
    ("dumb_terminal_gets_no_escapes", without_escapes, {"term": "dumb"}),
    ("no_term_gets_no_escapes", without_escapes, {"term": None}),
    ("empty_term_gets_no_escapes", without_escapes, {"term": ""}),
    ("scripted_onto_the_screen", scripted_onto_the_screen, {"stdin_bytes": ZEBRA_TYPED}),
    ("screen_piped_away", screen_piped_away, {"stdout_pipe": True}),
]

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES))
