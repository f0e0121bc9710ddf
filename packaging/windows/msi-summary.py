#!/usr/bin/env python3
"""Gives an MSI made by wixl the package code and the time of its source.

wixl writes a random package code and the time of the build into the summary information, so
that two builds of one source differ. This sets the package code (revision number) and the
creation and last-saved times, in place, leaving every other byte as it was.
Usage: msi-summary.py PACKAGE.msi PACKAGE-CODE SECONDS-SINCE-1970
"""
import struct
import sys

import olefile

REVISION_NUMBER, CREATE_TIME, LAST_SAVE_TIME = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
FILETIME_OF_1970 = 116444736000000000  # in 100 ns since 1601


def patched(stream, code, seconds):
    data = bytearray(stream)
    (section,) = struct.unpack_from("<I", data, 44)
    (count,) = struct.unpack_from("<I", data, section + 4)
    for index in range(count):
        key, offset = struct.unpack_from("<II", data, section + 8 + 8 * index)
        place = section + offset
        (kind,) = struct.unpack_from("<I", data, place)
        if key == REVISION_NUMBER and kind == VT_LPSTR:
            (size,) = struct.unpack_from("<I", data, place + 4)
            text = code.encode("ascii") + b"\0"
            if len(text) != size:
                sys.exit(f"msi-summary.py: the package code takes {size - 1} characters")
            data[place + 8 : place + 8 + size] = text
        elif key in (CREATE_TIME, LAST_SAVE_TIME) and kind == VT_FILETIME:
            struct.pack_into("<Q", data, place + 4, FILETIME_OF_1970 + seconds * 10**7)
    return bytes(data)


def main():
    path, code, seconds = sys.argv[1], "{" + sys.argv[2].upper() + "}", int(sys.argv[3])
    with olefile.OleFileIO(path, write_mode=True) as package:
        name = "\x05SummaryInformation"
        package.write_stream(name, patched(package.openstream(name).read(), code, seconds))


main()
