#!/usr/bin/env python3
"""Prints the file version of a Windows program, as its version resource gives it (1.2.0.0).

Windows Installer compares the File table's Version with the installed file's to decide whether
to replace it: the MSI takes it from the program itself, so the two cannot differ.
Usage: exe-version.py PROGRAM.exe
"""
import struct
import sys

VS_FIXEDFILEINFO_SIGNATURE = b"\xbd\x04\xef\xfe"


def main():
    with open(sys.argv[1], "rb") as program:
        data = program.read()
    place = data.find(VS_FIXEDFILEINFO_SIGNATURE)
    if place < 0:
        sys.exit(f"exe-version.py: {sys.argv[1]} has no version resource")
    high, low = struct.unpack_from("<II", data, place + 8)
    print(f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}")


main()
