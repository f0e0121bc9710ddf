#!/usr/bin/env python3
"""Makes the page's files.

web_page.py program GLUE WASM OUT   the glue, then the module as base64 for the page to compile
web_page.py single DIRECTORY OUT    DIRECTORY/index.html as one file, with every script, style
                                    sheet and icon that it names written into it
"""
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
    page = re.sub(r'<script src="([^"]+)"></script>', script, page)
    page = re.sub(r'<link rel="stylesheet" href="([^"]+)">', style, page)
    page = re.sub(r'(<link rel="icon" href=")([^"]+)(")', icon, page)
    with open(out, "w", encoding="utf-8", newline="\n") as file:
        file.write(page)


if __name__ == "__main__":
    {"program": program, "single": single}[sys.argv[1]](*sys.argv[2:])
