#!/usr/bin/env python3
"""Standard streams that come with O_NONBLOCK set on their file description, as another program
may leave them: "not yet" is no failure, and the program must wait and go on; an end of input
that comes after it ends the program.

Usage: nonblocking.py PROGRAM [RUNNER ...]   (RUNNER: qemu-user, with its options)
"""

import os
import subprocess
import sys
import threading
import time

from case_report import program_command, report, status_fault
from program_texts import CLOSING, PROMPT, SUBTITLE, TITLE, ZEBRA_CYCLE, ZEBRA_SESSION

CYCLES = 5000
LONG_SESSION = b"Zebra\ns\n" * (CYCLES - 1) + b"Zebra\nn\n"


def late_input(pieces, expected):
    """Input that comes in pieces, 0.2 s apart, through a non-blocking pipe that then ends: the
    program finds it empty ("not yet") before each piece and before the end."""
    def run(command):
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        proc = subprocess.Popen(command, stdin=read_end, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        os.close(read_end)
        try:
            for piece in pieces:
                time.sleep(0.2)
                os.write(write_end, piece)
            time.sleep(0.2)
        except BrokenPipeError:
            pass  # it has ended already: the status tells
        os.close(write_end)
        try:
            stdout, stderr = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise
        return proc.returncode, stdout, stderr, expected

    return run


def slow_reader(command):
    """Output through a non-blocking pipe to a reader that starts late and reads slowly."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=write_end,
                            stderr=subprocess.PIPE)
    os.close(write_end)

    def type_session():
        try:
            proc.stdin.write(LONG_SESSION)
            proc.stdin.close()
        except BrokenPipeError:
            pass

    threading.Thread(target=type_session, daemon=True).start()
    time.sleep(0.3)
    chunks = []
    with os.fdopen(read_end, "rb", buffering=0) as reader:
        while chunk := reader.read(16384):
            chunks.append(chunk)
            time.sleep(0.002)
    proc.wait(60)
    return proc.returncode, b"".join(chunks), proc.stderr.read(), ZEBRA_CYCLE * CYCLES + CLOSING


CASES = [
    # name, how the program is run: gives (status, output, standard error, expected output)
    ("late_input_on_a_non_blocking_pipe", late_input([b"Zebra\n", b"n\n"], ZEBRA_SESSION)),
    # The end of input after a "not yet" ends the program, at the first question or later.
    ("late_end_on_a_non_blocking_pipe", late_input([], TITLE + SUBTITLE + PROMPT + CLOSING)),
    ("late_end_after_a_word_on_a_non_blocking_pipe", late_input([b"Zebra\n"], ZEBRA_SESSION)),
    ("late_end_after_half_a_word_on_a_non_blocking_pipe",
     late_input([b"Zeb", b"ra"], ZEBRA_SESSION)),
    ("slow_reader_of_a_non_blocking_pipe", slow_reader),
]


def faults_of(run, command):
    try:
        status, output, error, expected = run(command)
    except subprocess.TimeoutExpired as timeout:
        return [f"did not end in {timeout.timeout} s"]
    faults = []
    fault = status_fault(status)
    if fault:
        faults.append(f"{fault}; standard error {error!r}")
    if output != expected:
        faults.append(f"{len(output)} bytes written, {len(expected)} expected"
                      if len(output) != len(expected) else "output differs")
    return faults


def main():
    command, _ = program_command(sys.argv[1:])
    return report((name, faults_of(run, command)) for name, run in CASES)


if __name__ == "__main__":
    sys.exit(main())
