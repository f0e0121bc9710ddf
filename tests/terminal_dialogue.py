#!/usr/bin/env python3
"""The dialogue played on a terminal: the clear before each title and before the closing line,
each text on the screen before the program waits, and one key, unechoed, that ends it.

Usage: terminal_dialogue.py PROGRAM SHIM [RUNNER ...]   (as every terminal_*.py: see
terminal_harness.py)
"""

import sys

import terminal_harness
from program_texts import REPEAT_QUESTION, RESULT
from terminal_harness import CLOSING_SCREEN, SCREEN, key_ends_the_program, key_ends_the_wait, play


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


CASES = [
    # name, case, how the terminal starts
    ("key_ends_the_program", key_ends_the_program, {}),
    ("ctrl_d_twice_after_a_word", ended_after_a_word, {}),
    ("ctrl_d_at_the_question", ended_at_the_question, {}),
    # On a non-blocking terminal the end comes after a "not yet", and ends the input all the same.
    ("ctrl_d_twice_after_a_word_non_blocking", ended_after_a_word, {"nonblocking": True}),
    ("ctrl_d_at_the_question_non_blocking", ended_at_the_question, {"nonblocking": True}),
]

if __name__ == "__main__":
    sys.exit(terminal_harness.main(CASES))
