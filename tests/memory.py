#!/usr/bin/env python3
"""Peak memory of one word of any length: a five-letter word and a huge one must cost the same.

Usage: memory.py PROGRAM [SIZE_IN_MIB]   (default 1024: a 1 GiB word)
"""

import subprocess
import sys
import tempfile

from case_report import report

CHUNK = b"x" * (1 << 20)
# Runs of the same input differ by up to about 200 KiB (libraries land at other addresses);
# a word held whole would add its own size.
TOLERANCE_KIB = 512


def peak_kib(program, feed):
    """Runs program with feed() writing its input; returns its peak resident KiB.

    GNU time starts it: a child of this interpreter would count the interpreter's own memory.
    """
    with tempfile.NamedTemporaryFile("r") as report:
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name, program],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        feed(proc.stdin)
        proc.stdin.close()
        if proc.wait() != 0:
            sys.exit(f"exit status {proc.returncode}")
        return int(report.read().split()[-1])


def main():
    program = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 1024

    def short_word(stream):
        stream.write(b"Zebra\nn\n")

    def huge_word(stream):
        for _ in range(mib):
            stream.write(CHUNK)
        stream.write(b"\nZebra\nn\n")

    short = peak_kib(program, short_word)
    huge = peak_kib(program, huge_word)
    print(f"peak resident memory: five-letter word {short} KiB, {mib} MiB word {huge} KiB")
    faults = []
    if huge > short + TOLERANCE_KIB:
        faults.append(f"the {mib} MiB word costs {huge - short} KiB more")
    return report([("huge_word_costs_no_more", faults)])


if __name__ == "__main__":
    sys.exit(main())
