#!/usr/bin/env python3
"""Holds the English and the Italian manual pages to each other and to the program's texts.

Both pages have the same sections, in the same order; the same synopsis, environment
variables, exit statuses, error lines, examples and references; and their MESSAGES list every
text that the program writes for the user to read, each exactly as program_texts.py has it
(its line feeds, tabs and edge spaces aside, which a manual page cannot show), in the order
in which the program writes them.
  manual_pages.py MAN_DIR          checks man/bubble-sort.1.in and man/bubble-sort.it.1.in
  manual_pages.py MAN_DIR --stale  changes each text of the oracle in turn and fails unless the
                                   check then finds both pages stale
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_texts  # noqa: E402

# The sections of each page, in order.
SECTIONS = {
    "en": ["NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "MESSAGES", "EXIT STATUS",
           "EXAMPLES", "SEE ALSO"],
    "it": ["NOME", "SINTASSI", "DESCRIZIONE", "AMBIENTE", "MESSAGGI", "STATO DI USCITA",
           "ESEMPI", "VEDERE ANCHE"],
}
PAGES = {"en": "bubble-sort.1.in", "it": "bubble-sort.it.1.in"}

# Every text of the oracle is either listed under MESSAGES, in this order, or said here to be
# shown otherwise: a text added to the program must be placed in one or the other.
MESSAGES = ("PROMPT", "TOO_LONG", "INVALID_CHARACTERS", "RESULT", "REPEAT_QUESTION", "CLOSING",
            "KEY_REQUEST")
SHOWN_OTHERWISE = {
    "TITLE": "the page's title (.TH), as the title screen's first line",
    "SUBTITLE": "what DESCRIPTION says of the title screen",
    "CLEAR_SCREEN": "DESCRIPTION, as the sequence that clears the console",
}
ERROR_LINE = re.compile(r"bubble-sort: standard (?:input|output): [A-Za-z ]+[a-z]")


def unescape(text):
    """A line of troff as it reads, for the escapes that these pages use."""
    for escape, plain in ((r"\[rs]", "\\"), (r"\e", "\\"), (r"\-", "-"), (r"\(em", "-")):
        text = text.replace(escape, plain)
    return text


def macro_argument(line, macro):
    """The text of a line '.B text' or '.B "text"', else None."""
    if not line.startswith(macro + " "):
        return None
    text = line[len(macro) + 1:]
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1]
    return unescape(text)


def sections(source):
    """The page's sections as (title, lines), and its .TH line, comments left out."""
    found = []
    title_line = None
    for line in source.splitlines():
        if line.startswith(".\\\"") or line.startswith("'\\\""):
            continue
        if line.startswith(".TH "):
            title_line = line
        elif line.startswith(".SH "):
            found.append((line[4:].strip('"'), []))
        elif found:
            found[-1][1].append(line)
    return title_line, found


def tags(lines):
    """The tags of a list of .TP paragraphs: the line after each .TP."""
    return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP"]


def literal_lines(lines):
    """What an example shows as it is to be typed or read: its .nf blocks and its .B lines."""
    shown = []
    filled = True
    for line in lines:
        if line == ".nf":
            filled = False
        elif line == ".fi":
            filled = True
        elif not filled and not line.startswith("."):
            shown.append(unescape(line))
        elif line.startswith(".B "):
            shown.append(macro_argument(line, ".B"))
    return shown


def expected_session():
    """The example session, Zebra and no repeat, as the program writes it with the answers."""
    texts = program_texts
    session = (texts.PROMPT + b"Zebra" + texts.RESULT + b"aberz" + texts.REPEAT_QUESTION + b"n")
    return session.replace(b"\t", b"").strip(b"\n").decode("ascii").split("\n")


def page_faults(language, source):
    """What is wrong with one page on its own: its sections, its messages, its session."""
    title_line, found = sections(source)
    titles = [title for title, _ in found]
    if titles != SECTIONS[language]:
        yield f"its sections are {titles}, not {SECTIONS[language]}"
        return
    body = dict(found)
    texts = program_texts

    messages = [macro_argument(tag, ".B") for tag in tags(body[SECTIONS[language][4]])]
    wanted = [getattr(texts, name).strip(b"\n\t ").decode("latin-1") for name in MESSAGES]
    for name, text in zip(MESSAGES, wanted):
        if text not in messages:
            yield f"{SECTIONS[language][4]} does not give {name} as the program writes it: {text!r}"
    for message in messages:
        if message not in wanted:
            yield f"{SECTIONS[language][4]} gives {message!r}, which the program does not write"
    if sorted(messages) == sorted(wanted) and messages != wanted:
        yield f"{SECTIONS[language][4]} does not follow the program's order: {messages}"

    clear = texts.CLEAR_SCREEN.decode("ascii").replace("\x1b", "\\ee")
    if clear not in "\n".join(body[SECTIONS[language][2]]):
        yield f"{SECTIONS[language][2]} does not give the clearing sequence {clear}"
    title = texts.TITLE.strip(b"\n\t ").decode("ascii")
    if title_line is None or f'"{title} @PROJECT_VERSION@"' not in title_line:
        yield f"its .TH line does not name {title!r}"

    session = expected_session()
    examples = literal_lines(body[SECTIONS[language][6]])
    if examples[:len(session)] != session:
        yield f"its first example is not the session the program writes: {examples[:len(session)]}"

    typed = texts.ZEBRA_TYPED.decode("ascii").replace("\n", "\\n")
    if f"printf '{typed}' | bubble-sort" not in examples:
        yield f"its examples do not script the session as the program's tests type it: {typed}"

    streams = (texts.STANDARD_INPUT.decode("ascii"), texts.STANDARD_OUTPUT.decode("ascii"))
    for line in ERROR_LINE.findall(source):
        stream, reason = line[len("bubble-sort: "):].split(": ", 1)
        if texts.error_line(stream.encode(), reason.encode(), b"").decode() != line or \
                stream not in streams:
            yield f"the error line {line!r} is not one that the program writes"


def pair_faults(english, italian):
    """Where the two pages differ in what must not be translated."""
    _, en = sections(english)
    _, it = sections(italian)
    if [t for t, _ in en] != SECTIONS["en"] or [t for t, _ in it] != SECTIONS["it"]:
        return
    en = [lines for _, lines in en]
    it = [lines for _, lines in it]
    synopsis, environment, messages, status, examples, see_also = 1, 3, 4, 5, 6, 7
    if en[synopsis] != it[synopsis]:
        yield f"the synopses differ: {en[synopsis]} and {it[synopsis]}"
    if tags(en[environment]) != tags(it[environment]):
        yield f"the environment variables differ: {tags(en[environment])} and {tags(it[environment])}"
    if tags(en[messages]) != tags(it[messages]):
        yield f"the messages differ: {tags(en[messages])} and {tags(it[messages])}"

    def statuses(lines):
        prose = [line for line in lines if not line.startswith(".B ")]
        return sorted(set(re.findall(r"\b[0-9]+\b", " ".join(prose))))
    if statuses(en[status]) != statuses(it[status]):
        yield f"the exit statuses differ: {statuses(en[status])} and {statuses(it[status])}"
    if literal_lines(en[status]) != literal_lines(it[status]):
        yield "the exit statuses' examples differ"
    if literal_lines(en[examples]) != literal_lines(it[examples]):
        yield f"the examples differ: {literal_lines(en[examples])} and {literal_lines(it[examples])}"
    if sorted(ERROR_LINE.findall(english)) != sorted(ERROR_LINE.findall(italian)):
        yield "the error lines quoted differ"

    def references(lines):
        return [line for line in lines if line.startswith((".BR ", ".I "))]
    en_refs = [r.replace("VERSION", "VERSIONE") for r in references(en[see_also])]
    if en_refs != references(it[see_also]):
        yield f"the references differ: {references(en[see_also])} and {references(it[see_also])}"


def oracle_faults():
    for name in program_texts.TEXTS:
        if name not in MESSAGES and name not in SHOWN_OTHERWISE:
            yield (f"the program writes {name}, which neither MESSAGES nor SHOWN_OTHERWISE of "
                   f"{os.path.basename(__file__)} place")


def check(man_dir):
    """Every fault found, each naming its page."""
    sources = {}
    for language, name in PAGES.items():
        with open(os.path.join(man_dir, name), encoding="utf-8") as page:
            sources[language] = page.read()
    faults = list(oracle_faults())
    for language, name in PAGES.items():
        faults += [f"{name}: {fault}" for fault in page_faults(language, sources[language])]
    faults += [f"{PAGES['en']} and {PAGES['it']}: {fault}"
               for fault in pair_faults(sources["en"], sources["it"])]
    return faults


def stale(man_dir):
    """Each message of the oracle changed in turn: the check must then find both pages stale."""
    missed = []
    for name in MESSAGES:
        kept = getattr(program_texts, name)
        setattr(program_texts, name, kept.replace(b"a", b"o", 1) if b"a" in kept else kept + b"!")
        faults = check(man_dir)
        setattr(program_texts, name, kept)
        for page in PAGES.values():
            if not any(fault.startswith(page + ": ") and name in fault for fault in faults):
                missed.append(f"{name} changed in the oracle, and {page} was not found stale")
    return missed


def main(argv):
    if len(argv) == 2:
        faults = check(argv[1])
        done = "the manual pages agree with each other and with the program's texts"
    elif len(argv) == 3 and argv[2] == "--stale":
        faults = check(argv[1]) + stale(argv[1])
        done = f"each of the {len(MESSAGES)} messages changed in the oracle leaves both pages stale"
    else:
        sys.exit(__doc__)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(done)


if __name__ == "__main__":
    main(sys.argv)
