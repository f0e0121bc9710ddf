#!/usr/bin/env python3
"""When standard output cannot be written, the program says so and fails; it never reports
success for a transcript that was lost.

Usage: output_failures.py PROGRAM
"""

import os
import subprocess
import sys
import threading
import time

from case_report import report

SESSION = b"Zebra\ns\n" * 1000 + b"Zebra\nn\n"


def to_full_device(program):
    with open("/dev/full", "wb") as full:
        return subprocess.run([program], input=SESSION, stdout=full, capture_output=False,
                              stderr=subprocess.PIPE, timeout=30)


def to_closed_output(program):
    return subprocess.run([program], input=SESSION, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=30, preexec_fn=lambda: os.close(1))


CASES = [
    # name, how the program is run, the one line expected on standard error
    ("full_device", to_full_device, b"bubble-sort: No space left on device\n"),
    ("closed_output", to_closed_output, b"bubble-sort: Bad file descriptor\n"),
]


def reader_goes_away(program):
    """`yes s | bubble-sort | head -c 100`: the program must end soon after head does."""
    proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)

    def type_forever():
        try:
            while True:
                proc.stdin.write(b"ab\ns\n" * 1000)
        except (BrokenPipeError, ValueError, OSError):
            pass

    threading.Thread(target=type_forever, daemon=True).start()
    proc.stdout.read(100)
    proc.stdout.close()
    started = time.monotonic()
    try:
        status = proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        return ["still running 10 s after its reader went away"]
    if status == 0:
        return ["exit status 0 after its output was lost"]
    return [] if time.monotonic() - started < 5 else ["took too long to end"]


def main():
    program = sys.argv[1]
    results = []
    for name, run, message in CASES:
        proc = run(program)
        faults = []
        if proc.returncode != 1:
            faults.append(f"exit status {proc.returncode}, expected 1")
        if proc.stderr != message:
            faults.append(f"standard error {proc.stderr!r}, expected {message!r}")
        results.append((name, faults))
    results.append(("reader_goes_away", reader_goes_away(program)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
