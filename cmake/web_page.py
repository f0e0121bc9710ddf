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
"""
import os
import base64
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
    page = re.sub(r'<script src="([^"]+)"></script>', script, page)
    page = re.sub(r'<link rel="stylesheet" href="([^"]+)">', style, page)
    page = re.sub(r'(<link rel="icon" href=")([^"]+)(")', icon, page)
    with open(out, "w", encoding="utf-8", newline="\n") as file:
        file.write(page)


if __name__ == "__main__":
    {"program": program, "notices": notices, "single": single}[sys.argv[1]](*sys.argv[2:])
