#!/usr/bin/env python3
"""The code that the teachers' guide explains line by line is the sort's own: the block after
the guide's marker is bubble_sort_watched as src/bubble_sort.cpp has it, its comments left out.
  guide_code.py SOURCE_DIR
"""

import os
import re
import sys

GUIDE = "docs/guida.md"
MARKER = "<!-- codice: bubble_sort_watched -->"
SOURCE = "src/bubble_sort.cpp"


def from_source(top):
    with open(os.path.join(top, SOURCE), encoding="utf-8") as source:
        text = source.read()
    found = re.search(r"^void bubble_sort_watched\(.*?^}$", text, re.S | re.M)
    if not found:
        sys.exit(f"{SOURCE} has no bubble_sort_watched")
    return [line for line in found.group(0).split("\n") if not line.strip().startswith("//")]


def from_guide(top):
    with open(os.path.join(top, GUIDE), encoding="utf-8") as guide:
        text = guide.read()
    found = re.search(re.escape(MARKER) + r"\n```cpp\n(.*?)\n```\n", text, re.S)
    if not found:
        sys.exit(f"{GUIDE} has no code block after {MARKER}")
    return found.group(1).split("\n")


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    source, guide = from_source(argv[1]), from_guide(argv[1])
    if source != guide:
        for number, (wanted, shown) in enumerate(zip(source + [""] * len(guide),
                                                     guide + [""] * len(source)), 1):
            if wanted != shown:
                print(f"line {number}: {SOURCE} has {wanted!r}, {GUIDE} {shown!r}", file=sys.stderr)
                break
        sys.exit(f"{GUIDE} explains another code than {SOURCE}'s bubble_sort_watched: "
                 "write the code and its explanation anew")
    print(f"{GUIDE} explains bubble_sort_watched as {SOURCE} has it ({len(source)} lines)")


if __name__ == "__main__":
    main(sys.argv)
