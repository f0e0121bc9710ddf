#!/usr/bin/env python3
"""Tells when the page has changed under the pictures of it that the README and the guide show.

The pictures in docs/immagini/ are taken from the built page by tests/web/screenshots.js
(scripts/screenshots); beside them, sources.sha256 records the files that the page is made
from as they were then. A file of the page changed, added or removed since, or a picture that
the README or the guide shows and that is not there, and the pictures are stale.
  screenshots_fresh.py SOURCE_DIR           checks
  screenshots_fresh.py SOURCE_DIR --record  records the sources as they are now
"""

import glob
import hashlib
import os
import re
import sys

PICTURES = "docs/immagini"
RECORD = os.path.join(PICTURES, "sources.sha256")
# What the page shows is made from these: its own files, the sort whose steps and code the panel
# shows, the build that puts it together, the program's texts, and the script that plays it.
SOURCES = ("web/*", "src/bubble_sort.cpp", "src/sort_watch_web.cpp", "cmake/web.cmake",
           "cmake/web_page.py", "tests/program_texts.py", "tests/web/screenshots.js")
NOT_SOURCES = ("web/package.json", "web/package-lock.json")
# The documents whose pictures these are.
DOCUMENTS = ("README.md", "docs/guida.md")


def sources(top):
    """Each source of the page, by its path under top, with the SHA-256 of its bytes."""
    found = {}
    for pattern in SOURCES:
        for path in glob.glob(os.path.join(top, pattern)):
            name = os.path.relpath(path, top).replace(os.sep, "/")
            if os.path.isfile(path) and name not in NOT_SOURCES:
                with open(path, "rb") as source:
                    found[name] = hashlib.sha256(source.read()).hexdigest()
    return found


def recorded(top):
    found = {}
    with open(os.path.join(top, RECORD), encoding="ascii") as record:
        for line in record:
            digest, name = line.rstrip("\n").split("  ", 1)
            found[name] = digest
    return found


def faults(top):
    now, then = sources(top), recorded(top)
    for name in sorted(now.keys() | then.keys()):
        if name not in then:
            yield f"{name} is new since the pictures were taken"
        elif name not in now:
            yield f"{name} is gone since the pictures were taken"
        elif now[name] != then[name]:
            yield f"{name} has changed since the pictures were taken"
    for document in DOCUMENTS:
        with open(os.path.join(top, document), encoding="utf-8") as text:
            for picture in re.findall(r"\]\(((?:docs/)?immagini/[^)\s]+\.png)\)", text.read()):
                path = os.path.join(top, os.path.dirname(document), picture)
                if not os.path.isfile(path):
                    yield f"{document} shows {picture}, which is not there"


def main(argv):
    if len(argv) == 3 and argv[2] == "--record":
        with open(os.path.join(argv[1], RECORD), "w", encoding="ascii", newline="\n") as record:
            for name, digest in sorted(sources(argv[1]).items()):
                record.write(f"{digest}  {name}\n")
        return
    if len(argv) != 2:
        sys.exit(__doc__)
    found = list(faults(argv[1]))
    for fault in found:
        print(fault, file=sys.stderr)
    if found:
        sys.exit("the pictures of the page are stale: take them again with scripts/screenshots")
    print(f"the pictures of the page in {PICTURES} are those of the page as it is")


if __name__ == "__main__":
    main(sys.argv)
