#!/usr/bin/env python3
"""Standard output through a pipe: the program widens a narrow pipe to hold two of its sends,
so that it need not wait for its reader halfway through each, and never narrows a wide one.

Usage: output_pipe.py PROGRAM [RUNNER ...]   (Linux: pipes there have a size to read and set)
"""

import fcntl
import os
import subprocess
import sys

from case_report import program_command, report, status_fault
from program_texts import ZEBRA_SESSION, ZEBRA_TYPED

# Read only once the program has ended, so its output must fit in the narrowest pipe.
WIDE = 256 * 1024

CASES = [
    # name, the pipe's size before the program runs, its size expected after
    ("default_pipe_is_widened", None, WIDE),
    ("narrow_pipe_is_widened", 4096, WIDE),
    ("wider_pipe_is_kept", 1024 * 1024, 1024 * 1024),
]


def run_into_pipe(command, size_before):
    """Runs the session with standard output a new pipe; returns (status, output, size after)."""
    read_end, write_end = os.pipe()
    try:
        if size_before is not None:
            fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, size_before)
        proc = subprocess.run(command, input=ZEBRA_TYPED, stdout=write_end, timeout=30)
        os.close(write_end)
        write_end = None
        size_after = fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ)
        with os.fdopen(read_end, "rb") as reader:
            read_end = None
            output = reader.read()
        return proc.returncode, output, size_after
    finally:
        for fd in (read_end, write_end):
            if fd is not None:
                os.close(fd)


def widening_refused():
    """Why this system will not widen a pipe to WIDE, or None where it will. Above a per-user
    quota (fs.pipe-user-pages-soft) Linux refuses; widening is only a speed-up, so the program
    must then write the same bytes all the same."""
    read_end, write_end = os.pipe()
    try:
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, WIDE)
        return None
    except OSError as error:
        return f"the system will not widen a pipe to {WIDE} bytes here ({error.strerror})"
    finally:
        os.close(read_end)
        os.close(write_end)


def faults_of(command, name, size_before, size_expected, refused):
    status, output, size_after = run_into_pipe(command, size_before)
    faults = list(filter(None, [status_fault(status)]))
    if output != ZEBRA_SESSION:
        faults.append(f"output {output!r}, expected {ZEBRA_SESSION!r}")
    if refused and size_expected > (size_before or 0):
        print(f"note {name}: size not checked: {refused}")
    elif size_after != size_expected:
        faults.append(f"pipe of {size_after} bytes after the run, expected {size_expected}")
    return faults


def main():
    command, _ = program_command(sys.argv[1:])
    refused = widening_refused()
    return report((name, faults_of(command, name, size_before, size_expected, refused))
                  for name, size_before, size_expected in CASES)


if __name__ == "__main__":
    sys.exit(main())
