// The page's console without a page: the screen that the program's bytes make, the lines handed
// over and read, the history, a paste with line breaks and the keys that end the key wait; and
// the console's and the panel's scripts loaded as the page loads them, where there is no module.
//
// Usage: node --test tests/web/console_test.js
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const { programTexts } = require("./texts.js");
const { NOT_KEYS } = require("./keys.js");
const WEB = path.join(__dirname, "..", "..", "web");
const PageConsole = require(path.join(WEB, "console.js"));

const TEXTS = programTexts();
const bytes = (text) => Buffer.from(text, "latin1");
const utf8 = (text) => Buffer.from(text, "utf8");
const CLEAR = bytes(TEXTS.CLEAR_SCREEN);

// Plays writes on an empty screen, as the page shows them: what the screen holds at the end.
function play(writes, end = false) {
    let screen = PageConsole.screen(CLEAR);
    let shown = "";
    writes.forEach((write, i) => {
        const rendered = PageConsole.render(screen, write, end && i === writes.length - 1);
        screen = rendered.screen;
        shown = (rendered.clear ? "" : shown) + rendered.text;
    });
    return shown;
}

// Every byte cut, at every place, gives the same screen as the whole write.
function inEveryTwoPieces(write) {
    const all = [];
    for (let at = 0; at <= write.length; at++)
        all.push([write.subarray(0, at), write.subarray(at)]);
    return all;
}

const SCREENS = [
    ["the title screen after a clear",
     [bytes(TEXTS.CLEAR_SCREEN + TEXTS.TITLE + TEXTS.SUBTITLE + TEXTS.PROMPT)],
     TEXTS.TITLE + TEXTS.SUBTITLE + TEXTS.PROMPT],
    ["text before a clear is gone", [bytes("Zebra\n" + TEXTS.CLEAR_SCREEN + "abc")], "abc"],
    ["two clears in one write", [bytes(`a${TEXTS.CLEAR_SCREEN}b${TEXTS.CLEAR_SCREEN}c`)], "c"],
    ["a clear across three writes", [bytes("a\x1b["), bytes("H\x1b[2J"), bytes("\x1b[3Jb")], "b"],
    ["a start of a clear that is not one", [bytes("a\x1b["), bytes("2Jb")], "a^[[2Jb"],
    ["a clear without the scrollback's part", [bytes("a\x1b[H\x1b[2Jb")], "a^[[H^[[2Jb"],
    ["a carriage return shown", [bytes("ab\r\ncd")], "ab^M\ncd"],
    ["tabs and line feeds kept", [bytes("\t\ta\n\n\tb")], "\t\ta\n\n\tb"],
    ["every other control character in caret notation",
     [bytes("\x00\x01\x07\x08\x0b\x0c\x1b\x1f\x7f")], "^@^A^G^H^K^L^[^_^?"],
    ["C1 controls as escape and letter", [utf8("\u0085\u009b")], "^[E^[["],
    ["UTF-8 across writes", [utf8("caf\u00e8").subarray(0, 4), utf8("caf\u00e8").subarray(4)],
     "caf\u00e8"],
    ["a four-byte letter in three writes",
     [utf8("\u{1f600}").subarray(0, 1), utf8("\u{1f600}").subarray(1, 3),
      utf8("\u{1f600}").subarray(3)], "\u{1f600}"],
    ["a byte that is no UTF-8", [Buffer.from([0x61, 0xff, 0x62])], "a\ufffdb"],
];

test("the screen that the program's writes make", async (t) => {
    for (const [name, writes, expected] of SCREENS)
        await t.test(name, () => assert.equal(play(writes), expected));
});

test("a write cut anywhere shows the same", () => {
    const whole = utf8(`x\u00e8${TEXTS.CLEAR_SCREEN}${TEXTS.TITLE}\u00e8y`);
    for (const pieces of inEveryTwoPieces(whole))
        assert.equal(play(pieces), play([whole]), `cut at ${pieces[0].length}`);
});

// A character of every length, at the edges of each length's leading bytes: 0xc2 and 0xdf lead
// two bytes, 0xe0 to 0xef three, 0xf0 to 0xf4 four. Each is cut at every place, in two writes
// and in as many writes as it has bytes.
const CHARACTERS = ["\u00a0", "\u00ab", "\u00e8", "\u07ff", "\u0800", "\u20ac", "\ufffd",
                    "\u{10000}", "\u{1f600}", "\u{10ffff}"];

test("a character of any length cut between writes is held whole", async (t) => {
    for (const character of CHARACTERS) {
        const code = character.codePointAt(0).toString(16);
        await t.test(`U+${code}`, () => {
            const whole = utf8(`x${character}y`);
            for (const pieces of inEveryTwoPieces(whole))
                assert.equal(play(pieces), `x${character}y`, `cut at ${pieces[0].length}`);
            const bytewise = [...whole].map((byte) => Uint8Array.of(byte));
            assert.equal(play(bytewise), `x${character}y`, "a byte a write");
            // What a write ends with is held, and shown with the next one, as the page sees it.
            const first = PageConsole.render(PageConsole.screen(CLEAR), whole.subarray(0, 2));
            assert.equal(first.text, "x");
        });
    }
});

// The page calls render(screen, bytes) for every write, and only at the program's end with a
// third argument: a cut clear or character at the end of a write must then be held.
test("a write's cut end is held when the page renders it with two arguments", () => {
    const screen = PageConsole.screen(CLEAR);
    for (const [name, write, shown] of [
        ["a start of the clear", bytes("ab" + TEXTS.CLEAR_SCREEN.slice(0, 3)), "ab"],
        ["a start of a two-byte letter", utf8("ab\u00e8").subarray(0, 3), "ab"],
        ["a start of a three-byte letter", utf8("ab\u20ac").subarray(0, 4), "ab"],
    ]) {
        const rendered = PageConsole.render(screen, write);
        assert.equal(rendered.text, shown, name);
        assert.equal(rendered.screen.held.length, write.length - 2, name);
    }
});

test("what is held at the end of the program is shown as it is", () => {
    assert.equal(play([bytes("a\x1b[H")], true), "a^[[H");
    assert.equal(play([utf8("\u00e8").subarray(0, 1)], true), "\ufffd");
    assert.equal(play([bytes("a\x1b[H"), new Uint8Array(0)], true), "a^[[H");
});

test("the lines handed over are read in order, in parts when the read is short", () => {
    let queue = PageConsole.queue();
    assert.equal(PageConsole.take(queue, 10).bytes, null);
    queue = PageConsole.hand(queue, utf8("Zebra\n"));
    queue = PageConsole.hand(queue, new Uint8Array(0));
    queue = PageConsole.hand(queue, utf8("n\n"));
    const reads = [];
    for (const size of [2, 10, 10, 10, 10]) {
        const taken = PageConsole.take(queue, size);
        queue = taken.queue;
        reads.push(taken.bytes === null ? null : Buffer.from(taken.bytes).toString());
    }
    assert.deepEqual(reads, ["Ze", "bra\n", "", "n\n", null]);
});

// The program reads 128 KiB at a time (src/console.h); a line of just that length, or of any read's
// length, is read whole, with nothing after it that would read as the end of input.
test("a line exactly as long as a read is followed by the next line, not an end of input", () => {
    for (const size of [1, 6, 128 * 1024]) {
        const line = Buffer.alloc(size, "a");
        line[size - 1] = 0x0a;
        let queue = PageConsole.hand(PageConsole.queue(), line);
        let taken = PageConsole.take(queue, size);
        assert.equal(taken.bytes.length, size, `${size} bytes`);
        assert.equal(PageConsole.take(taken.queue, size).bytes, null, `${size} bytes, then nothing`);
        queue = PageConsole.hand(taken.queue, utf8("n\n"));
        taken = PageConsole.take(queue, Math.max(size, 2));
        assert.equal(Buffer.from(taken.bytes).toString(), "n\n", `${size} bytes, then a line`);
    }
});

test("a line handed over is the queue's own copy", () => {
    const line = utf8("ab\n");
    const queue = PageConsole.hand(PageConsole.queue(), line);
    line[0] = 0x7a;
    assert.equal(Buffer.from(PageConsole.take(queue, 10).bytes).toString(), "ab\n");
});

// Steps of the history from a field's text: each is [step, field before, field after].
const RECALLS = [
    ["Up with no earlier line keeps the field", [], [[-1, "Zeb", "Zeb"]]],
    ["Up twice, then Down twice back to the line being typed", ["Zebra", "s"],
     [[-1, "ab", "s"], [-1, "s", "Zebra"], [-1, "Zebra", "Zebra"], [1, "Zebra", "s"],
      [1, "s", "ab"], [1, "ab", "ab"]]],
    ["an earlier line edited, then Down and Up again", ["Zebra"],
     [[-1, "", "Zebra"], [1, "Zebrx", ""], [-1, "", "Zebra"]]],
    ["Up at the oldest line keeps the edit of it", ["Zebra", "s"],
     [[-1, "", "s"], [-1, "s", "Zebra"], [-1, "Zebrx", "Zebrx"], [-1, "Zebrxy", "Zebrxy"]]],
    ["Down at the line being typed keeps it", ["Zebra"],
     [[1, "ab", "ab"], [-1, "abc", "Zebra"], [1, "Zebra", "abc"], [1, "abcd", "abcd"]]],
];

test("Up and Down recall this run's lines", async (t) => {
    for (const [name, lines, steps] of RECALLS) {
        await t.test(name, () => {
            let history = lines.reduce(PageConsole.remember, PageConsole.history());
            for (const [step, field, expected] of steps) {
                const recalled = PageConsole.recall(history, step, field);
                history = recalled.history;
                assert.equal(recalled.text, expected, `${step} from ${field}`);
            }
        });
    }
});

test("the history keeps no empty line, no line twice in a row, and the last hundred", () => {
    let history = ["a", "", "a", "b"].reduce(PageConsole.remember, PageConsole.history());
    assert.deepEqual(history.lines, ["a", "b"]);
    for (let i = 0; i < 150; i++)
        history = PageConsole.remember(history, `w${i}`);
    assert.equal(history.lines.length, 100);
    assert.equal(history.lines[0], "w50");
});

const PASTES = [
    ["one line, no break", ["Zra", 1, 1, "eb"], { lines: [], value: "Zebra", caret: 3 }],
    ["a word and Enter", ["", 0, 0, "Zebra\n"], { lines: ["Zebra"], value: "", caret: 0 }],
    ["n, Enter and a key", ["", 0, 0, "n\rk"], { lines: ["n"], value: "k", caret: 1 }],
    ["over a selection, every kind of line break", ["abXYcd", 2, 4, "1\r\n2\n3\r4"],
     { lines: ["ab1", "2", "3"], value: "4cd", caret: 1 }],
];

test("a paste's line breaks hand over its lines", async (t) => {
    for (const [name, [value, start, end, text], expected] of PASTES)
        await t.test(name, () => assert.deepEqual(PageConsole.pasted(value, start, end, text),
                                                  expected));
});

test("any key ends the key wait but a modifier, a lock, a dead key and Tab", () => {
    for (const key of ["k", "K", "Enter", " ", "Escape", "ArrowUp", "F1", "\u00e8", "Backspace",
                       "Delete", "Home", "0", "ContextMenu", "Compose", "Insert"])
        assert.equal(PageConsole.endsKeyWait(key), true, key);
    for (const key of NOT_KEYS)
        assert.equal(PageConsole.endsKeyWait(key), false, key);
});

// The page loads console.js, the made sort_source.js and sort_panel.js as classic scripts, in
// index.html's order, where there is no module, require or exports: each must leave its one name
// on the page's global object, working as node's copy does. The made script is the web build's
// (BUBBLE_SORT_WEB_BUILD, which ctest sets).
const BUILD = process.env.BUBBLE_SORT_WEB_BUILD;
test("the console's and the panel's scripts load as the page's scripts",
     { skip: !BUILD && "BUBBLE_SORT_WEB_BUILD names no web build" }, () => {
    const page = vm.createContext({ TextDecoder, TextEncoder });
    const before = new Set(Object.keys(page));
    const scripts = [[WEB, "console.js"], [path.join(BUILD, "web"), "sort_source.js"],
                     [WEB, "sort_panel.js"]];
    for (const [folder, script] of scripts)
        vm.runInContext(fs.readFileSync(path.join(folder, script), "utf8"), page,
                        { filename: script });
    assert.equal(vm.runInContext("typeof module + typeof require + typeof exports", page),
                 "undefinedundefinedundefined");
    assert.deepEqual(Object.keys(page).filter((name) => !before.has(name)),
                     ["PageConsole", "SortSource", "SortPanel"]);
    const write = utf8(`${TEXTS.CLEAR_SCREEN}${TEXTS.TITLE}\u00e8`);
    const rendered = page.PageConsole.render(page.PageConsole.screen(CLEAR), write);
    assert.equal(rendered.clear, true);
    assert.equal(rendered.text, TEXTS.TITLE + "\u00e8");
    assert.equal(page.PageConsole.endsKeyWait("NumLock"), false);
    const SortPanel = require(path.join(WEB, "sort_panel.js"));
    const SortSource = require(path.join(BUILD, "web", "sort_source.js"));
    const steps = [{ kind: "comparison", pass: 0, bound: 1, first: 0, second: 1, exchanged: true,
                     letters: "ab" },
                   { kind: "pass-end", pass: 0, bound: 1, first: 0, second: 1, exchanged: true,
                     letters: "ab" }];
    assert.equal(JSON.stringify(page.SortPanel.walkthrough("ba", steps, page.SortSource)),
                 JSON.stringify(SortPanel.walkthrough("ba", steps, SortSource)));
});
