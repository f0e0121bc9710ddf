#!/usr/bin/env python3
"""Plays whole sessions through the program's standard streams and compares every byte.

Usage: transcripts.py PROGRAM [--windows] [RUNNER ...]   (RUNNER: wine, valgrind, ... with its options)

Each case is data: what the user types, and the texts the program must write, in order. With
--windows the program's own texts are expected with CR LF line ends, and the command
processor's own output (what "cls" leaves in a redirected stream, the request of "pause") is
accepted where it can appear.
"""

import difflib
import os
import re
import subprocess
import sys
import tempfile
import time

from case_report import program_command, report, status_fault, without_faketime
from program_texts import (CLOSING, INVALID_CHARACTERS, PROMPT, REPEAT_QUESTION, RESULT,
                           STANDARD_INPUT, SUBTITLE, TITLE, TOO_LONG, error_line)

# Where the console is cleared, and where the program waits for a key.
CLEAR = object()
PAUSE = object()


def screen():
    return [CLEAR, TITLE, SUBTITLE]


def result(letters):
    return [RESULT, letters, REPEAT_QUESTION]


def closing():
    return [CLEAR, CLOSING, PAUSE]


def session(*cycles, unfinished=None):
    """Expected output: one title screen per cycle, each cycle a list of texts after it; an
    unfinished cycle is one that the end of input cut short."""
    pieces = []
    for cycle in cycles + ((unfinished,) if unfinished is not None else ()):
        pieces += screen() + list(cycle)
    return pieces + closing()


def sorted_in(letters, *before):
    """One cycle: the given attempts, then the accepted word's prompt and result."""
    return list(before) + [PROMPT] + result(letters)


DIRECTORY = object()


class FromFile(bytes):
    """Standard input read from a file, which hands over a whole buffer at once where a pipe
    gives at most its own size."""


INPUT_BUFFER = 128 * 1024


def many_cycles(repeats):
    return ("many_cycles", b"Zebra\ns\n" * repeats + b"Zebra\nn\n",
            session(*[sorted_in(b"aberz")] * (repeats + 1)))

LONG_WORD = b"x" * 200_000

CASES = [
    # name, standard input (None: closed; a tuple: pieces written one at a time, as from a
    # slow pipe; DIRECTORY: a directory, which cannot be read; FromFile: a file), expected
    # output
    # The road of a typical entry.
    ("zebra", b"Zebra\nn\n", session(sorted_in(b"aberz"))),
    ("ten_letters_fit", b"ABCDEFGHIJ\nn\n", session(sorted_in(b"abcdefghij"))),
    ("single_uppercase_letter", b"Q\nn\n", session(sorted_in(b"q"))),
    ("single_lowercase_letter", b"q\nn\n", session(sorted_in(b"q"))),
    ("crlf_line_ends", b"Zebra\r\nn\r\n", session(sorted_in(b"aberz"))),
    ("arguments_ignored", b"Zebra\nn\n", session(sorted_in(b"aberz"))),
    # Refusals, each followed by a new prompt without a new title.
    ("eleven_letters", b"abcdefghijk\nabc\nn\n",
     session(sorted_in(b"abc", PROMPT, TOO_LONG))),
    ("digit", b"abc1\nabc\nn\n", session(sorted_in(b"abc", PROMPT, INVALID_CHARACTERS))),
    ("too_long_and_invalid", b"abcdefghij12\nabc\nn\n",
     session(sorted_in(b"abc", PROMPT, TOO_LONG, INVALID_CHARACTERS))),
    ("accented_letter", b"caf\xe9\nabc\nn\n",
     session(sorted_in(b"abc", PROMPT, INVALID_CHARACTERS))),
    ("high_byte_alone", b"\xff\nabc\nn\n", session(sorted_in(b"abc", PROMPT, INVALID_CHARACTERS))),
    ("nul_inside_word", b"ab\x00cd\nabc\nn\n",
     session(sorted_in(b"abc", PROMPT, INVALID_CHARACTERS))),
    ("punctuation", b"l'array\nabc\nn\n", session(sorted_in(b"abc", PROMPT, INVALID_CHARACTERS))),
    ("just_outside_the_letters", b"@\n[\n`\n{\nabc\nn\n",
     session(sorted_in(b"abc", *[PROMPT, INVALID_CHARACTERS] * 4))),
    ("bounds_of_the_letters", b"AZaz\nn\n", session(sorted_in(b"aazz"))),
    ("refused_again_and_again", b"a1\nb2\nabcdefghijkl\nok\nn\n",
     session(sorted_in(b"ko", PROMPT, INVALID_CHARACTERS, PROMPT, INVALID_CHARACTERS,
                       PROMPT, TOO_LONG))),
    ("long_word_read_whole", LONG_WORD + b" ab\nn\n",
     session(sorted_in(b"ab", PROMPT, TOO_LONG))),
    ("digit_far_into_long_word", LONG_WORD + b"7\nab\nn\n",
     session(sorted_in(b"ab", PROMPT, TOO_LONG, INVALID_CHARACTERS))),
    ("word_fills_the_input_buffer", FromFile(b"x" * INPUT_BUFFER + b" ab\nn\n"),
     session(sorted_in(b"ab", PROMPT, TOO_LONG))),
    ("blanks_fill_the_input_buffer", FromFile(b" " * INPUT_BUFFER + b"ab\nn\n"),
     session(sorted_in(b"ab"))),
    # Blanks: skipped, never part of a word, and the prompt is not repeated for them.
    ("blank_lines_at_prompt", b"\n \t\n\r\n\v\f  Zebra\nn\n", session(sorted_in(b"aberz"))),
    ("blanks_across_input_buffer", b" " * 70_000 + b"Zebra\nn\n", session(sorted_in(b"aberz"))),
    ("several_words_on_a_line", b"123 abc\nn\n",
     session(sorted_in(b"abc", PROMPT, INVALID_CHARACTERS))),
    ("rest_of_line_answers", b"abc def\n", session(sorted_in(b"abc"))),
    ("tab_separated_words", b"ba\ts\tdc\tn", session(sorted_in(b"ab"), sorted_in(b"cd"))),
    # The repeat question: only a lowercase s repeats.
    ("answer_s_repeats", b"ba\ns\ncba\nn\n", session(sorted_in(b"ab"), sorted_in(b"abc"))),
    ("answer_si_keeps_i", b"ab\nsi\nn\n", session(sorted_in(b"ab"), sorted_in(b"i"))),
    ("blank_lines_at_question", b"ab\n\n \r\n\ts\nab\nn\n",
     session(sorted_in(b"ab"), sorted_in(b"ab"))),
    ("answer_uppercase_s", b"ab\nS\nab\n", session(sorted_in(b"ab"))),
    ("answer_x", b"ab\nx\n", session(sorted_in(b"ab"))),
    ("answer_digit", b"ab\n1\n", session(sorted_in(b"ab"))),
    ("answer_yes", b"ab\nyes\n", session(sorted_in(b"ab"))),
    many_cycles(2000),
    # The end of input, or a closed input, at every read leads to the closing screen.
    ("empty_input", b"", session(unfinished=[PROMPT])),
    ("only_blanks", b" \n\t\n", session(unfinished=[PROMPT])),
    ("end_after_refusal", b"abc1\n", session(unfinished=[PROMPT, INVALID_CHARACTERS, PROMPT])),
    ("end_after_too_long", b"abcdefghijk", session(unfinished=[PROMPT, TOO_LONG, PROMPT])),
    ("word_cut_by_end", b"Zebra", session(sorted_in(b"aberz"))),
    ("end_at_question", b"abc\n", session(sorted_in(b"abc"))),
    ("end_after_s", b"abc\ns", session(sorted_in(b"abc"), unfinished=[PROMPT])),
    ("input_in_slow_pieces", (b"Zebra\n", b"s", b"\nab\nn\n"),
     session(sorted_in(b"aberz"), sorted_in(b"ab"))),
    ("slow_bytes_of_a_word", tuple(bytes([b]) for b in b"Zebra\nn\n"),
     session(sorted_in(b"aberz"))),
    # A read that fails ends the dialogue as the end of input does, then fails the program.
    ("closed_input", None, session(unfinished=[PROMPT])),
    ("directory_input", DIRECTORY, session(unfinished=[PROMPT])),
]

# Cases that end with a failure: their exit status and standard error.
FAILURES = {
    "closed_input": (1, error_line(STANDARD_INPUT, b"Bad file descriptor")),
    "directory_input": (1, error_line(STANDARD_INPUT, b"Is a directory")),
}

ARGUMENTS = {"arguments_ignored": ["--help", "-n", "x"]}


def pattern(pieces, windows):
    """A regular expression for the whole output, or None to compare the bytes as they are."""
    if not windows:
        return None
    # cmd's own output, which is not the program's to match: whatever "cls" leaves in a
    # redirected stream (a form feed, an escape sequence), and the request of "pause".
    command_output = {CLEAR: rb"[\x0c\x1b\[\d;HJ]*", PAUSE: rb"[^\t]*"}
    parts = []
    for piece in pieces:
        if piece in command_output:
            parts.append(command_output[piece])
        else:
            parts.append(re.escape(piece.replace(b"\n", b"\r\n")))
    return re.compile(b"".join(parts), re.DOTALL)


def expected_bytes(pieces):
    return b"".join(p for p in pieces if p not in (CLEAR, PAUSE))


def show_difference(expected, actual):
    lines = difflib.unified_diff(
        [repr(l) for l in expected.splitlines(keepends=True)],
        [repr(l) for l in actual.splitlines(keepends=True)],
        "expected", "actual", lineterm="", n=2)
    return "\n".join(list(lines)[:60])


def run_in_pieces(argv, pieces):
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        for piece in pieces:
            # Long enough for the program to read each piece on its own.
            time.sleep(0.05)
            proc.stdin.write(piece)
            proc.stdin.flush()
        proc.stdin.close()
    except BrokenPipeError:
        pass  # it has ended before the last pieces, as it may after its last answer
    stdout, stderr = proc.stdout.read(), proc.stderr.read()
    proc.wait(60)
    return subprocess.CompletedProcess(argv, proc.returncode, stdout, stderr)


def run_program(argv, stdin):
    if stdin is None:
        # With no descriptor 0 at all.
        return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                              env=without_faketime(), preexec_fn=lambda: os.close(0))
    if stdin is DIRECTORY:
        directory = os.open(os.path.dirname(os.path.abspath(__file__)), os.O_RDONLY)
        try:
            return subprocess.run(argv, stdin=directory, capture_output=True, timeout=60)
        finally:
            os.close(directory)
    if isinstance(stdin, tuple):
        return run_in_pieces(argv, stdin)
    if isinstance(stdin, FromFile):
        with tempfile.TemporaryFile() as file:
            file.write(stdin)
            file.seek(0)
            return subprocess.run(argv, stdin=file, capture_output=True, timeout=60)
    return subprocess.run(argv, input=stdin, capture_output=True, timeout=60)


def run_case(command, name, stdin, pieces, windows):
    proc = run_program(command + ARGUMENTS.get(name, []), stdin)
    status, error = FAILURES.get(name, (0, b""))
    faults = list(filter(None, [status_fault(proc.returncode, status)]))
    regex = pattern(pieces, windows)
    if regex is None:
        expected = expected_bytes(pieces)
        if proc.stdout != expected:
            faults.append("output differs:\n" + show_difference(expected, proc.stdout))
    elif not regex.fullmatch(proc.stdout):
        expected = expected_bytes(pieces).replace(b"\n", b"\r\n")
        faults.append("output differs (the command processor's own texts aside):\n"
                      + show_difference(expected, proc.stdout))
    if proc.stderr != error and not windows:
        faults.append(f"standard error {proc.stderr!r}, expected {error!r}")
    elif faults and windows:
        faults.append(f"standard error {proc.stderr[-500:]!r}")
    return faults


def run_case_under_wine(command, name, stdin, pieces):
    """Under wine a session has been seen, once in many hundreds, to end with status 1 and no
    output at all, on a run of the same bytes that passes every other time: a case that fails is
    played once more, and passes only if that run is right; the first run's faults are shown."""
    faults = run_case(command, name, stdin, pieces, True)
    if not faults:
        return faults
    again = run_case(command, name, stdin, pieces, True)
    print(f"note {name}: failed once under wine, {'passed' if not again else 'failed'} "
          "when played again; the first run:\n  " + "\n  ".join(faults), flush=True)
    return again


def main():
    command, windows = program_command(sys.argv[1:])
    cases = CASES
    if windows:
        # There each clear starts the command processor, a fifth of a second or so: few enough
        # cycles to stay far inside the time limit on a loaded machine.
        cases = [many_cycles(50) if case[0] == "many_cycles" else case for case in CASES]
    if windows:
        return report((name, run_case_under_wine(command, name, stdin, pieces))
                      for name, stdin, pieces in cases)
    return report((name, run_case(command, name, stdin, pieces, False))
                  for name, stdin, pieces in cases)


if __name__ == "__main__":
    sys.exit(main())
