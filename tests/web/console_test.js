// The page's console without a page: the screen that the program's bytes make, the lines handed
// over and read, the history, a paste with line breaks and the keys that end the key wait.
//
// Usage: node --test tests/web/console_test.js
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("path");
const { programTexts } = require("./texts.js");
const PageConsole = require(path.join(__dirname, "..", "..", "web", "console.js"));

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

test("any key ends the key wait but a modifier, a dead key and Tab", () => {
    for (const key of ["k", "Enter", " ", "Escape", "ArrowUp", "F1", "\u00e8", "Backspace"])
        assert.equal(PageConsole.endsKeyWait(key), true, key);
    for (const key of ["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "Dead", "Tab",
                       "Unidentified", "Process"])
        assert.equal(PageConsole.endsKeyWait(key), false, key);
});
