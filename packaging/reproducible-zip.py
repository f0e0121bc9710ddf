#!/usr/bin/env python3
"""Zips a directory so that whoever zips it gets the same bytes.

Entries in the order of their names, a directory before what it holds; every time stamp
SOURCE_DATE_EPOCH's, as UTC (a zip's times name no zone); modes 0755 for directories and
programs, 0644 for the rest, whatever the umask; no owner, no extra fields.
Usage: reproducible-zip.py DIRECTORY ARCHIVE TOP   (TOP: the folder that the zip unpacks to)
"""
import os
import sys
import time
import zipfile


def entries(directory):
    for root, directories, files in os.walk(directory):
        directories.sort()
        relative = os.path.relpath(root, directory)
        if relative != ".":
            yield relative.replace(os.sep, "/") + "/", None
        for name in sorted(files):
            yield os.path.relpath(os.path.join(root, name), directory).replace(os.sep, "/"), name


def main():
    directory, archive, top = sys.argv[1:]
    # A zip cannot hold a time before 1980.
    stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for name, file in entries(directory):
            entry = zipfile.ZipInfo(f"{top}/{name}", stamp)
            entry.create_system = 3
            if file is None:
                entry.external_attr = (0o40755 << 16) | 0x10
                out.writestr(entry, b"")
                continue
            path = os.path.join(directory, name)
            executable = os.stat(path).st_mode & 0o111
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                out.writestr(entry, data.read())


main()
