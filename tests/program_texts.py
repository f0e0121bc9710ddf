#!/usr/bin/env python3
"""The program's texts, byte for byte, as every test expects them: the one source of them.

Held apart from the program's own copies, so that a text changed there by mistake shows.
Python tests import it. Run, it hands the same texts to the other tests:
  program_texts.py            prints them as one JSON object (bytes as latin-1), for the page's
  program_texts.py --cpp OUT  writes them as a C++ header, for the in-process tests
"""

import json
import sys

MAX_WORD_LENGTH = 10

TITLE = b"\n\t\t      Bubble Sort\n\n"
SUBTITLE = b"\t  Caricamento di un array di caratteri \n\n\t\te riordino alfabetico\n\n\t"
PROMPT = b"\n\tinserisci l'array di caratteri : "
TOO_LONG = b"\n\n\tArray troppo lungo !! Ripeti . \n"
INVALID_CHARACTERS = b"\n\n\tSono stati inseriti dei caratteri non validi!! Riprova.\n\n"
RESULT = b"\n\n\tArray di caratteri riordinato = : "
REPEAT_QUESTION = b"\n\n\tVuoi ripetere il programma ? <s / n> "
CLOSING = b"\n\n\t\t\t   programma terminato\n\n"

# Where the program itself clears the screen and waits for a key: a terminal, the page.
CLEAR_SCREEN = b"\x1b[H\x1b[2J\x1b[3J"
KEY_REQUEST = b"Premere un tasto per continuare . . . "

# The session that most runners play: Zebra, sorted once, and no repeat; what is typed, and
# what is written for it, clears and key wait aside.
ZEBRA_TYPED = b"Zebra\nn\n"
ZEBRA_CYCLE = TITLE + SUBTITLE + PROMPT + RESULT + b"aberz" + REPEAT_QUESTION
ZEBRA_SESSION = ZEBRA_CYCLE + CLOSING

# The line on standard error when a standard stream fails: the stream, then the system's own
# text for the error.
STANDARD_INPUT = b"standard input"
STANDARD_OUTPUT = b"standard output"


def error_line(stream, reason, line_end=b"\n"):
    return b"bubble-sort: " + stream + b": " + reason + line_end


TEXTS = ("TITLE", "SUBTITLE", "PROMPT", "TOO_LONG", "INVALID_CHARACTERS", "RESULT",
         "REPEAT_QUESTION", "CLOSING", "CLEAR_SCREEN", "KEY_REQUEST")


def cpp_literal(text):
    escapes = {ord("\n"): "\\n", ord("\t"): "\\t", ord('"'): '\\"', ord("\\"): "\\\\"}
    return '"' + "".join(escapes.get(byte) or
                         (chr(byte) if 32 <= byte < 127 else '" "\\x%02x" "' % byte)
                         for byte in text) + '"'


def cpp_header():
    lines = ["// Made from tests/program_texts.py by the build: the texts as the user must read them.",
             "#ifndef DIALOGUE_TEXTS_H", "#define DIALOGUE_TEXTS_H", "",
             "#include <cstddef>", "#include <string_view>", "",
             "inline constexpr std::size_t MAX_WORD_LENGTH = %d;" % MAX_WORD_LENGTH]
    lines += ["inline constexpr std::string_view %s = %s;" % (name, cpp_literal(globals()[name]))
              for name in TEXTS]
    return "\n".join(lines + ["", "#endif", ""])


def main(argv):
    if argv[1:2] == ["--cpp"] and len(argv) == 3:
        with open(argv[2], "w", encoding="ascii", newline="\n") as header:
            header.write(cpp_header())
    elif len(argv) == 1:
        texts = {name: globals()[name].decode("latin-1") for name in TEXTS}
        print(json.dumps(dict(texts, MAX_WORD_LENGTH=MAX_WORD_LENGTH), indent=1))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
