// The page's line editing, key by key: what the program gets, and what xterm.js (5.5.0, the
// page's, here without a page) shows after the echo, cursor included.
//
// Usage: node --test tests/line_editor_test.js   (NODE_PATH: where npm put @xterm/headless)
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("path");
const { Terminal } = require("@xterm/headless");
const LineEditor = require(path.join(__dirname, "..", "web", "line_editor.js"));

const KEY = {
    left: "\x1b[D", right: "\x1b[C", up: "\x1b[A", down: "\x1b[B", home: "\x1b[H", end: "\x1b[F",
    delete: "\x1b[3~", backspace: "\x7f", esc: "\x1b", ctrl_u: "\x15", enter: "\r",
    ctrl_d: "\x04", ctrl_c: "\x03",
};
const PROMPT = "> ";

const write = (term, text) => new Promise((resolve) => term.write(text, resolve));

// Plays keys, each as one piece of onData, after a prompt; gives the lines handed over, the
// prompt's line with the rows below it, and the cursor's cell counted from the prompt's row.
const terminals = new Map();
async function play(keys, { columns = 80, history = [], prompt = PROMPT } = {}) {
    if (!terminals.has(columns))
        terminals.set(columns, new Terminal({ cols: columns, rows: 60, convertEol: true,
                                              allowProposedApi: true }));
    const term = terminals.get(columns);
    term.reset();
    let state = LineEditor.start({ history, column: LineEditor.advance(0, columns, prompt), columns });
    const lines = [];
    let echo = prompt;
    let interrupt = false;
    for (const key of keys) {
        let rest = key;
        while (rest !== "" && !interrupt) {
            const result = LineEditor.feed(state, rest);
            echo += result.echo;
            state = result.state;
            rest = result.rest;
            interrupt = result.interrupt;
            if (result.line)
                lines.push(Buffer.from(result.line).toString("utf8"));
        }
    }
    await write(term, echo);
    return { lines, interrupt, state, ...shown(term) };
}

// The prompt's row, where a line feed has not yet gone past it, is the first that holds text.
function shown(term) {
    const buffer = term.buffer.active;
    const cursor_row = buffer.baseY + buffer.cursorY;
    const rows = [];
    for (let y = 0; y < buffer.length; y++)
        rows.push(buffer.getLine(y).translateToString(false));
    const first = rows.findIndex((row) => row.trim() !== "");
    let text = "";
    for (let y = first; y < rows.length && (y <= cursor_row || buffer.getLine(y).isWrapped); y++)
        text += rows[y];
    return { screen: text.trimEnd(), cursor: (cursor_row - first) * term.cols + buffer.cursorX,
             row: rows[cursor_row].trimEnd() };
}

const repeat = (key, count) => Array(count).fill(key);
const chars = (text) => Array.from(text);

// Editing "abcd" at each place in it, the cursor brought there by Left from the end, or by
// Home and Right: the line handed over on Enter, and the cursor's place in it before Enter.
const AT_EACH_PLACE = [
    ["X", (line, at) => [line.slice(0, at) + "X" + line.slice(at), at + 1]],
    [KEY.backspace, (line, at) => at === 0 ? [line, 0]
                                           : [line.slice(0, at - 1) + line.slice(at), at - 1]],
    [KEY.delete, (line, at) => [line.slice(0, at) + line.slice(at + 1), at]],
    [KEY.esc, () => ["", 0]],
    [KEY.ctrl_u, () => ["", 0]],
    [KEY.left, (line, at) => [line, Math.max(0, at - 1)]],
    [KEY.right, (line, at) => [line, Math.min(line.length, at + 1)]],
    [KEY.home, (line) => [line, 0]],
    [KEY.end, (line) => [line, line.length]],
    ["\x1bOH", (line) => [line, 0]],
    ["\x1b[1~", (line) => [line, 0]],
    ["\x1b[7~", (line) => [line, 0]],
    ["\x1bOF", (line) => [line, line.length]],
    ["\x1b[4~", (line) => [line, line.length]],
    ["\x1b[8~", (line) => [line, line.length]],
    ["\x1bOD", (line, at) => [line, Math.max(0, at - 1)]],
    ["\x1bOC", (line, at) => [line, Math.min(line.length, at + 1)]],
    ["\x1b[1;5D", (line, at) => [line, Math.max(0, at - 1)]],
    ["\x1b[1;2C", (line, at) => [line, Math.min(line.length, at + 1)]],
    ["XY\x7fZ", (line, at) => [line.slice(0, at) + "XZ" + line.slice(at), at + 2]],
];

for (const [key, expected] of AT_EACH_PLACE) {
    for (let at = 0; at <= 4; at++) {
        for (const [how, moves] of [["Left", repeat(KEY.left, 4 - at)],
                                    ["Home and Right", [KEY.home, ...repeat(KEY.right, at)]]]) {
            test(`${JSON.stringify(key)} at ${at} of abcd, reached by ${how}`, async () => {
                const [line, cursor] = expected("abcd", at);
                const before = await play([...chars("abcd"), ...moves, key]);
                assert.equal(before.screen, (PROMPT + line).trimEnd());
                assert.equal(before.cursor, PROMPT.length + cursor);
                const after = await play([...chars("abcd"), ...moves, key, KEY.enter]);
                assert.deepEqual(after.lines, [line + "\n"]);
                assert.equal(after.row, "");
            });
        }
    }
}

// Keys that hand the line over or end the program, wherever the cursor is.
for (let at = 0; at <= 4; at++) {
    const moves = repeat(KEY.left, 4 - at);
    test(`Enter, Ctrl-D and Ctrl-C at ${at} of abcd`, async () => {
        const enter = await play([...chars("abcd"), ...moves, KEY.enter, "e"]);
        assert.deepEqual(enter.lines, ["abcd\n"]);
        assert.equal(enter.row, "e");
        const ctrl_d = await play([...chars("abcd"), ...moves, KEY.ctrl_d, "e"]);
        assert.deepEqual(ctrl_d.lines, ["abcd"]);
        assert.equal(ctrl_d.screen, PROMPT + "abcde");
        assert.equal(ctrl_d.cursor, PROMPT.length + 5);
        const ctrl_c = await play([...chars("abcd"), ...moves, KEY.ctrl_c + "ef\r"]);
        assert.deepEqual(ctrl_c.lines, []);
        assert.equal(ctrl_c.interrupt, true);
        assert.equal(ctrl_c.screen, PROMPT + "abcd^C");
    });
}

test("one feed hands over one line and leaves the rest for the next read", () => {
    const result = LineEditor.feed(LineEditor.start(), "ab\rcd\r\x1b");
    assert.equal(Buffer.from(result.line).toString(), "ab\n");
    assert.equal(result.rest, "cd\r\x1b");
    assert.equal(result.echo, "ab\r\n");
    assert.equal(result.state.column, 0);
    const empty = LineEditor.feed(LineEditor.start(), "\x04");
    assert.deepEqual(Array.from(empty.line), []);
});

test("feed leaves its argument as it was", () => {
    const state = LineEditor.feed(LineEditor.start({ history: ["uno"] }), "abc\x1b[D").state;
    const copy = JSON.parse(JSON.stringify(state));
    for (const data of ["x", "\x7f", KEY.up, "\r", "\x1b", "\x03"])
        LineEditor.feed(state, data);
    LineEditor.place(state, 5, 20);
    assert.deepEqual(JSON.parse(JSON.stringify(state)), copy);
});

const HISTORY = [
    ["no earlier line: Up does nothing", [], [KEY.up, "Zebra"], "Zebra"],
    ["no earlier line: Down does nothing", [], [KEY.down, "Zebra"], "Zebra"],
    ["Up recalls the last", ["uno", "Zebra"], [KEY.up], "Zebra"],
    ["Up twice, the one before", ["uno", "Zebra"], [KEY.up, KEY.up], "uno"],
    ["Up past the first stays", ["uno", "Zebra"], [KEY.up, KEY.up, KEY.up], "uno"],
    ["Down back to the empty line", ["uno"], [KEY.up, KEY.down], ""],
    ["Down back to what was typed", ["uno"], [..."tr", KEY.up, KEY.down, "e"], "tre"],
    ["a recalled line is edited", ["Zebar"], [KEY.up, KEY.backspace, KEY.backspace, "ra"],
     "Zebra"],
    ["a longer line replaced by a shorter", ["ab"], [..."abcdefgh", KEY.up], "ab"],
    ["Esc after Up", ["uno"], [KEY.up, KEY.esc, "casa"], "casa"],
    ["marks stay with their letter", ["e\u0301a"], [KEY.up, KEY.left, KEY.left, KEY.delete],
     "a"],
];

for (const [name, history, keys, line] of HISTORY) {
    test(`history: ${name}`, async () => {
        const played = await play([...keys.flatMap((key) => key.length > 1 &&
            !key.startsWith("\x1b") ? chars(key) : [key]), KEY.enter], { history });
        assert.deepEqual(played.lines, [line + "\n"]);
    });
}

test("history: the lines of this run, in order, without empty ones, and Up recalls them",
     async () => {
    let state = LineEditor.start();
    for (const data of ["abcdefghijk\r", "abc1\r", "\r", "Zebra\r", "s\r"])
        state = LineEditor.feed(state, data).state;
    assert.deepEqual(LineEditor.history(state), ["abcdefghijk", "abc1", "Zebra", "s"]);
    const next = LineEditor.start({ history: LineEditor.history(state) });
    const recalled = LineEditor.feed(LineEditor.feed(next, KEY.up).state, KEY.up + "\r");
    assert.equal(Buffer.from(recalled.line).toString(), "Zebra\n");
    let kept = LineEditor.start();
    for (let i = 0; i < 150; i++)
        kept = LineEditor.feed(kept, `${i}\r`).state;
    assert.equal(LineEditor.history(kept).length, 100);
    assert.equal(LineEditor.history(kept)[99], "149");
});

// Control keys: echoed as ^X, handed over as typed, and taken back whole.
const CONTROLS = [];
for (let code = 0; code < 0x20; code++) {
    if (![0x03, 0x04, 0x08, 0x0a, 0x0d, 0x15, 0x1b, 0x09].includes(code))
        CONTROLS.push([String.fromCharCode(code), "^" + String.fromCharCode(code + 0x40)]);
}
CONTROLS.push(["\u0085", "^[E"], ["\u009b", "^[["]);

for (const [control, echoed] of CONTROLS) {
    test(`control ${JSON.stringify(control)} is echoed as ${echoed}`, async () => {
        const typed = await play(["Z", control, "a"]);
        assert.equal(typed.screen, PROMPT + "Z" + echoed + "a");
        assert.equal(typed.cursor, PROMPT.length + 2 + echoed.length);
        const handed = await play(["Z", control, "a", KEY.enter]);
        assert.deepEqual(handed.lines, ["Z" + control + "a\n"]);
        const erased = await play(["Z", control, "a", KEY.left, KEY.backspace]);
        assert.equal(erased.screen, PROMPT + "Za");
        assert.equal(erased.cursor, PROMPT.length + 1);
    });
}

// Keys that the line does not use: nothing on the screen, nothing handed over.
const UNUSED = [
    ["F1", "\x1bOP"], ["F5", "\x1b[15~"], ["F12", "\x1b[24~"], ["Page Up", "\x1b[5~"],
    ["Page Down", "\x1b[6~"], ["Insert", "\x1b[2~"], ["Shift+Tab", "\x1b[Z"],
    ["Alt+c", "\x1bc"], ["Alt+è", "\x1bè"], ["a sequence cut short", "\x1b["],
    ["SS3 cut short", "\x1bO"], ["a private sequence", "\x1b[?1;2c"],
    ["a parameter before an arrow", "\x1b[2D"], ["Ctrl+F3", "\x1b[13;5~"],
];

for (const [name, sequence] of UNUSED) {
    test(`${name} is neither acted on nor handed over`, async () => {
        const before = await play([..."abc", KEY.left]);
        const after = await play([..."abc", KEY.left, sequence]);
        assert.equal(LineEditor.feed(before.state, sequence).echo, "");
        assert.equal(after.screen, before.screen);
        assert.equal(after.cursor, before.cursor);
        const handed = await play([..."abc", KEY.left, sequence, "d", KEY.enter]);
        assert.deepEqual(handed.lines, ["abdc\n"]);
    });
}

test("Esc alone, and two at once, erase the line", async () => {
    const played = await play([..."casa", KEY.esc, ..."Zebra", "\x1b\x1b", ..."ok", KEY.enter]);
    assert.deepEqual(played.lines, ["ok\n"]);
});

// A Tab reaches the next tab stop of the terminal, and goes back whole.
const TABS = [
    ["after two letters", [..."ab", "\t"], "ab\t", "> ab    ", 8],
    ["Backspace takes the whole Tab", [..."ab", "\t", KEY.backspace, "c"], "abc", "> abc", 5],
    ["at a tab stop, a whole tab", [..."abcdef", "\t", "x"], "abcdef\tx",
     "> abcdef        x", 17],
    ["shrinks when a letter comes before it", ["a", "\t", "b", KEY.home, ..."xyz"], "xyza\tb",
     "> xyza  b", 5],
    ["keeps its stop when a letter before it goes", [..."abc", "\t", "d", KEY.home, KEY.delete],
     "bc\td", "> bc    d", 2],
    ["shrinks when a letter before it goes", [..."abcdef", "\t", "d", KEY.home, KEY.delete],
     "bcdef\td", "> bcdef d", 2],
    ["Left steps over it whole", [..."ab", "\t", "c", KEY.left, KEY.left, "X"], "abX\tc",
     "> abX   c", 5],
    ["a paste with Tabs", ["a\tb\tc"], "a\tb\tc", "> a     b       c", 17],
];

for (const [name, keys, line, screen, cursor] of TABS) {
    test(`Tab: ${name}`, async () => {
        const played = await play(keys);
        assert.equal(played.screen, screen.trimEnd());
        assert.equal(played.cursor, cursor);
        const handed = await play([...keys, KEY.enter]);
        assert.deepEqual(handed.lines, [line + "\n"]);
    });
}

// Characters of more than one byte of UTF-8, under the cursor and beside it.
const UTF8 = [
    ["è deleted under the cursor", [..."pèsca", KEY.home, KEY.right, KEY.delete], "psca",
     "> psca", 3],
    ["è taken back by Backspace", [..."pèsca", KEY.left, KEY.left, KEY.left, KEY.backspace],
     "psca", "> psca", 3],
    ["a letter put before è", [..."èa", KEY.home, "b"], "bèa", "> bèa", 3],
    ["a letter put after è", [..."èa", KEY.left, "b"], "èba", "> èba", 4],
    ["e and its accent are one character", ["e\u0301", "a", KEY.left, KEY.left, "x"],
     "xe\u0301a", "> xe\u0301a", 3],
    ["an accent typed after its letter joins it", ["e", "\u0301", KEY.left, KEY.delete],
     "", ">", 2],
    ["an accent typed with the cursor inside the line", [..."ea", KEY.left, "\u0301", "b"],
     "e\u0301ba", "> e\u0301ba", 4],
    ["a wide character takes two cells", [..."漢a", KEY.left, "b"], "漢ba", "> 漢ba", 5],
    ["a wide character under the cursor", [..."a漢b", KEY.left, KEY.left, KEY.delete], "ab",
     "> ab", 3],
    ["a character of four bytes", [..."😀a", KEY.home, KEY.delete, "b"], "ba", "> ba", 3],
    ["four bytes, taken back", [..."a😀", KEY.backspace, "b"], "ab", "> ab", 4],
];

for (const [name, keys, line, screen, cursor] of UTF8) {
    test(`UTF-8: ${name}`, async () => {
        const played = await play(keys);
        assert.equal(played.screen, screen.trimEnd());
        assert.equal(played.cursor, cursor);
        const handed = await play([...keys, KEY.enter]);
        assert.deepEqual(handed.lines, [line + "\n"]);
        assert.deepEqual(Buffer.from(handed.lines[0]), Buffer.from(line + "\n", "utf8"));
    });
}

// A line longer than the terminal is wide wraps onto the rows below, as the terminal's own
// lines do, and the cursor goes up and down with it.
const WRAPPING = [
    ["a line of three rows", 10, [..."abcdefghijklmnopqrstu"], "abcdefghijklmnopqrstu", 23],
    ["ending on the last column", 10, [..."abcdefgh"], "abcdefgh", 10],
    ["then a letter", 10, [..."abcdefgh", "i"], "abcdefghi", 11],
    ["Backspace at the start of a row", 10, [..."abcdefghi", KEY.backspace],
     "abcdefgh", 10],
    ["Home from the third row", 10, [..."abcdefghijklmnopqrstu", KEY.home, "X"],
     "Xabcdefghijklmnopqrstu", 3],
    ["Left across a row", 10, [..."abcdefghijk", ...repeat(KEY.left, 3), "X"],
     "abcdefghXijk", 11],
    ["Delete pulls the next row back", 10, [..."abcdefghijk", KEY.home, KEY.delete],
     "bcdefghijk", 2],
    ["End from the start", 10, [..."abcdefghijklmn", KEY.home, KEY.end, "X"],
     "abcdefghijklmnX", 17],
    ["Up replaces a line of two rows by a short one", 10,
     [..."abcdefghijklmn", KEY.up], "no", 4, ["no"]],
    ["Esc erases every row", 10, [..."abcdefghijklmn", KEY.esc, "x"], "x", 3],
    ["a wide character that does not fit the row goes to the next", 10,
     [..."abcdefg", "漢"], "abcdefg漢", 12],
    ["and a letter put before it", 10, [..."abcdef漢", KEY.left, "X"], "abcdefX漢", 10],
    ["and taken out again", 10, [..."abcdefg漢", KEY.left, KEY.backspace], "abcdef漢", 8],
    ["a terminal of two columns, xterm.js's narrowest", 2, [..."a漢bc", KEY.left, "X"],
     "a漢bXc", 8],
];

for (const [name, columns, keys, line, cursor, history] of WRAPPING) {
    test(`wrapping: ${name}`, async () => {
        const played = await play(keys, { columns, history });
        assert.equal(played.screen.replace(/ (?=漢)/, ""), PROMPT + line);
        assert.equal(played.cursor, cursor);
        const handed = await play([...keys, KEY.enter], { columns, history });
        assert.deepEqual(handed.lines, [line + "\n"]);
    });
}

// After a resize, xterm.js has wrapped the rows anew; the line goes on from there.
test("place: the line edited on at a new width", async () => {
    const state = LineEditor.feed(LineEditor.start({ column: 2, columns: 10 }),
                                  "abcdefghijklmno").state;
    for (const columns of [7, 30]) {
        const term = new Terminal({ cols: columns, rows: 30, convertEol: true,
                                    allowProposedApi: true });
        await write(term, PROMPT + "abcdefghijklmno");
        let placed = LineEditor.place(state, 2, columns);
        const again = new Terminal({ cols: columns, rows: 30, convertEol: true,
                                     allowProposedApi: true });
        await write(again, PROMPT + LineEditor.show(LineEditor.feed(placed, KEY.left).state));
        assert.equal(shown(again).screen, PROMPT + "abcdefghijklmno");
        assert.equal(shown(again).cursor, PROMPT.length + 14);
        assert.equal(LineEditor.cursor(LineEditor.feed(placed, KEY.left).state),
                     PROMPT.length + 14);
        for (const data of [KEY.home, "X", KEY.end, "Y", KEY.left, KEY.backspace]) {
            const result = LineEditor.feed(placed, data);
            await write(term, result.echo);
            placed = result.state;
        }
        const { screen, cursor } = shown(term);
        assert.equal(screen, PROMPT + "Xabcdefghijklmno".slice(0, -1) + "Y");
        assert.equal(cursor, PROMPT.length + 15);
    }
});

test("the prompt's column, after what the program wrote, as xterm.js counts it", async () => {
    const texts = ["", "\n\tinserisci l'array di caratteri : ", "\x1b[H\x1b[2J\x1b[3J\n\tab",
                   "abc\rde", "abc\bd", "a\tb\tc", "è漢😀e\u0301", "1234567\t", "12345678\tx",
                   "123456789漢", "\x1b[1;5Hab", "\x1b[4Gx", "a\x1b[31mb\x1b[0m"];
    for (const columns of [10, 41, 80]) {
        for (const text of texts) {
            const term = new Terminal({ cols: columns, rows: 30, convertEol: true,
                                        allowProposedApi: true });
            await write(term, text);
            const buffer = term.buffer.active;
            let first = buffer.baseY + buffer.cursorY;
            while (first > 0 && buffer.getLine(first).isWrapped)
                first--;
            const cell = (buffer.baseY + buffer.cursorY - first) * columns +
                Math.min(buffer.cursorX, columns);
            assert.equal(LineEditor.advance(0, columns, text), cell,
                         `${JSON.stringify(text)} at ${columns} columns`);
        }
    }
});

test("the line begins where the cursor is after Ctrl-D", async () => {
    const played = await play([..."ab", KEY.ctrl_d, ..."cd", KEY.home, "X"]);
    assert.equal(played.screen, PROMPT + "abXcd");
    assert.equal(played.cursor, PROMPT.length + 3);
    assert.deepEqual(played.lines, ["ab"]);
});

test("a paste of 100,000 letters, and of twice as many, take linear time", () => {
    const time = (count, where) => {
        const begun = process.hrtime.bigint();
        let state = LineEditor.feed(LineEditor.start(), "abc" + where).state;
        const result = LineEditor.feed(state, "x".repeat(count));
        state = result.state;
        const line = LineEditor.feed(state, "\r").line;
        assert.equal(line.length, count + 4);
        return Number(process.hrtime.bigint() - begun) / 1e6;
    };
    for (const where of ["", KEY.home, KEY.left]) {
        time(100000, where);
        const once = time(100000, where);
        const twice = time(200000, where);
        assert.ok(once < 1000, `${once} ms for 100,000 letters`);
        assert.ok(twice < 4 * once + 50, `${once} ms for 100,000 letters, ${twice} for 200,000`);
    }
});
