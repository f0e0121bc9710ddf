#!/usr/bin/env python3
"""When standard output cannot be written, the program says so and fails; it never reports
success for a transcript that was lost.

Usage: output_failures.py PROGRAM [--windows] [RUNNER ...]   (RUNNER: wine, with its options)
"""

import os
import subprocess
import sys
import threading
import time

from case_report import program_command, report, status_fault, without_faketime
from program_texts import STANDARD_OUTPUT, error_line

SESSION = b"Zebra\ns\n" * 1000 + b"Zebra\nn\n"


def to_full_device(command):
    with open("/dev/full", "wb") as full:
        return subprocess.run(command, input=SESSION, stdout=full, stderr=subprocess.PIPE,
                              timeout=30)


def to_closed_output(command):
    return subprocess.run(command, input=SESSION, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=30, env=without_faketime(),
                          preexec_fn=lambda: os.close(1))


CASES = [
    # name, how the program is run, the one line expected on standard error
    ("full_device", to_full_device, error_line(STANDARD_OUTPUT, b"No space left on device")),
    ("closed_output", to_closed_output, error_line(STANDARD_OUTPUT, b"Bad file descriptor")),
]


def reader_goes_away(command, windows):
    """`yes s | bubble-sort | head -c 100`: the program must end soon after head does. On POSIX
    SIGPIPE ends it; on Windows it must say that the pipe is broken."""
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)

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
        status = proc.wait(20)
    except subprocess.TimeoutExpired:
        proc.kill()
        return ["still running 20 s after its reader went away"]
    faults = []
    if status == 0:
        faults.append("exit status 0 after its output was lost")
    if time.monotonic() - started > 10:
        faults.append("took too long to end")
    error = proc.stderr.read()
    expected = error_line(STANDARD_OUTPUT, b"Broken pipe", b"\r\n") if windows else b""
    if error != expected:
        faults.append(f"standard error {error!r}, expected {expected!r}")
    return faults


def failed_with(proc, message):
    faults = list(filter(None, [status_fault(proc.returncode, 1)]))
    if proc.stderr != message:
        faults.append(f"standard error {proc.stderr!r}, expected {message!r}")
    return faults


def main():
    command, windows = program_command(sys.argv[1:])
    results = [(name, failed_with(run(command), message))
               for name, run, message in ([] if windows else CASES)]
    results.append(("reader_goes_away", reader_goes_away(command, windows)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
