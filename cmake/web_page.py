#!/usr/bin/env python3
"""Makes the page's files.

web_page.py program GLUE WASM OUT   the glue, then the module as base64 for the page to compile
web_page.py notices LICENSE EMSCRIPTEN OUT
                                    the notices that the page owes: the project's licence, and
                                    those of what Emscripten (at EMSCRIPTEN) puts in it, its own
                                    glue and runtime and musl's C library
web_page.py single DIRECTORY OUT    DIRECTORY/index.html as one file, with every script, style
                                    sheet and icon that it names written into it, and its
                                    notices at its end
web_page.py sort HEADER SOURCE JS H the sort as the panel shows it: the kinds of step that HEADER
                                    (include/bubble_sort.h) names and the lines of
                                    bubble_sort_watched in SOURCE (src/bubble_sort.cpp), as a
                                    script for the page (JS), and the kinds' names for the
                                    page's bridge as a C++ header (H)
"""
import os
import base64
import json
import re
import sys


def program(glue, wasm, out):
    with open(glue, encoding="utf-8") as file:
        text = file.read()
    with open(wasm, "rb") as file:
        module = base64.b64encode(file.read()).decode("ascii")
    with open(out, "w", encoding="utf-8", newline="\n") as file:
        file.write(text.rstrip("\n") + "\n")
        file.write(f'createBubbleSort.module = "{module}";\n')


# Debian's emscripten leaves out Emscripten's own LICENSE: its notice is in the package's
# copyright file, as the paragraph for all of its files, under the Expat licence.
DEBIAN_COPYRIGHT = "/usr/share/doc/emscripten/copyright"


def emscripten_notice(root):
    if os.path.exists(f"{root}/LICENSE"):
        with open(f"{root}/LICENSE", encoding="utf-8") as file:
            return file.read()
    with open(DEBIAN_COPYRIGHT, encoding="utf-8") as file:
        paragraphs = file.read().split("\n\n")
    every_file = next(p for p in paragraphs if p.startswith("Files:\n *\n"))
    expat = next(p for p in paragraphs if p.startswith("License: Expat\n"))
    holders = every_file.split("Copyright:\n", 1)[1].split("\nLicense-Grant:", 1)[0]
    text = "\n".join(line[1:] if line.startswith(" ") else line
                     for line in expat.split("\n")[1:])
    return ("Copyright " + holders.strip() + "\n\n" + text.replace("\n.\n", "\n\n") + "\n")


def notices(license_file, root, out):
    with open(license_file, encoding="utf-8") as file:
        own = file.read()
    with open(f"{root}/system/lib/libc/musl/COPYRIGHT", encoding="utf-8") as file:
        musl = file.read()
    rule = "=" * 72
    with open(out, "w", encoding="utf-8", newline="\n") as file:
        file.write(f"Bubble Sort, the page\n{rule}\n{own}\n")
        file.write(f"Emscripten: the program's glue and runtime\n{rule}\n"
                   f"{emscripten_notice(root)}\n")
        file.write(f"musl: the C library compiled into the program's module\n{rule}\n{musl}")


def local_name(reference):
    return reference.split("?", 1)[0]


def single(directory, out):
    def read(name, mode="r"):
        with open(f"{directory}/{local_name(name)}", mode,
                  **({} if "b" in mode else {"encoding": "utf-8"})) as file:
            return file.read()

    def script(match):
        name = match.group(1)
        text = read(name).replace("</script", "<\\/script")
        return f"<script>\n{text}\n</script>"

    def style(match):
        return "<style>\n" + read(match.group(1)).replace("</style", "<\\/style") + "\n</style>"

    def icon(match):
        data = base64.b64encode(read(match.group(2), "rb")).decode("ascii")
        return f'{match.group(1)}data:image/svg+xml;base64,{data}{match.group(3)}'

    page = read("index.html")
    # The notices, at the end: the charset must be declared in the first 1024 bytes. "--" may
    # not stand in a comment.
    owed = read("NOTICES.txt").replace("--", "- -")
    page = page.replace("</html>", f"</html>\n<!--\n{owed}-->", 1)
    page = re.sub(r'<script (?:defer )?src="([^"]+)"></script>', script, page)
    page = re.sub(r'<link rel="stylesheet" href="([^"]+)">', style, page)
    page = re.sub(r'(<link rel="icon" href=")([^"]+)(")', icon, page)
    with open(out, "w", encoding="utf-8", newline="\n") as file:
        file.write(page)


def step_kinds(header):
    """The kinds of step, by their value: BUBBLE_SORT_PASS_END is "pass-end"."""
    with open(header, encoding="utf-8") as file:
        found = re.search(r"enum bubble_sort_step_kind : int \{(.*?)\};", file.read(), re.S)
    if not found:
        sys.exit(f"{header}: no enum bubble_sort_step_kind")
    kinds = []
    for line in found.group(1).split("\n"):
        line = line.split("//", 1)[0].strip().rstrip(",").strip()
        if not line:
            continue
        # The names are taken by their place, so each must have the next value.
        if not re.fullmatch(r"BUBBLE_SORT_[A-Z_]+", line):
            sys.exit(f"{header}: a kind of step that this build cannot name: {line}")
        kinds.append(line[len("BUBBLE_SORT_"):].lower().replace("_", "-"))
    return kinds


def watched_lines(source):
    """The lines of bubble_sort_watched's definition, [number, text], without its comments."""
    with open(source, encoding="utf-8") as file:
        lines = file.read().split("\n")
    starts = [at for at, line in enumerate(lines) if line.startswith("void bubble_sort_watched(")]
    if len(starts) != 1:
        sys.exit(f"{source}: {len(starts)} definitions of bubble_sort_watched, not 1")
    end = lines.index("}", starts[0])
    return [[at + 1, lines[at]] for at in range(starts[0], end + 1)
            if not lines[at].lstrip().startswith("//")]


def sort(header, source, script_out, header_out):
    kinds = step_kinds(header)
    code = watched_lines(source)
    with open(script_out, "w", encoding="ascii", newline="\n") as file:
        file.write("// Made by the build (cmake/web_page.py): the kinds of step that "
                   "include/bubble_sort.h names,\n// and the lines of bubble_sort_watched as "
                   "src/bubble_sort.cpp has them, [line, text].\n")
        file.write('"use strict";\n\n(function (root) {\n    const SortSource = {\n')
        file.write(f"        kinds: {json.dumps(kinds)},\n        code: [\n")
        for line in code:
            file.write(f"            {json.dumps(line)},\n")
        file.write("        ],\n    };\n"
                   '    if (typeof module === "object" && module.exports)\n'
                   "        module.exports = SortSource;\n    else\n"
                   "        root.SortSource = SortSource;\n})(this);\n")
    names = ", ".join(json.dumps(kind) for kind in kinds)
    with open(header_out, "w", encoding="ascii", newline="\n") as file:
        file.write("// Made by the build (cmake/web_page.py) from include/bubble_sort.h: the "
                   "name that the page\n// gives each kind of step, by its value.\n"
                   "#ifndef SORT_STEP_KINDS_H\n#define SORT_STEP_KINDS_H\n\n"
                   f"const char *const SORT_STEP_KIND_NAMES[] = {{{names}}};\n\n#endif\n")


if __name__ == "__main__":
    {"program": program, "notices": notices, "single": single,
     "sort": sort}[sys.argv[1]](*sys.argv[2:])
