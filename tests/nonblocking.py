#!/usr/bin/env python3
"""Standard streams that come with O_NONBLOCK set on their file description, as another program
may leave them: "not yet" is no failure, and the program must wait and go on.

Usage: nonblocking.py PROGRAM [RUNNER ...]   (RUNNER: qemu-user, with its options)
"""

import os
import subprocess
import sys
import threading
import time

from case_report import program_command, report, status_fault
from program_texts import CLOSING, ZEBRA_CYCLE, ZEBRA_SESSION

CYCLES = 5000
LONG_SESSION = b"Zebra\ns\n" * (CYCLES - 1) + b"Zebra\nn\n"


def late_input(command):
    """Input that comes 0.2 s after the start, through a non-blocking pipe."""
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)
    proc = subprocess.Popen(command, stdin=read_end, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    os.close(read_end)
    try:
        for piece in (b"Zebra\n", b"n\n"):
            time.sleep(0.2)
            os.write(write_end, piece)
    except BrokenPipeError:
        pass  # it has ended already: the status tells
    os.close(write_end)
    stdout, stderr = proc.communicate(timeout=30)
    return proc.returncode, stdout, stderr, ZEBRA_SESSION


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
    ("late_input_on_a_non_blocking_pipe", late_input),
    ("slow_reader_of_a_non_blocking_pipe", slow_reader),
]


def faults_of(run, command):
    status, output, error, expected = run(command)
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
