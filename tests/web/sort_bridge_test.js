// The page's bridge (src/sort_watch_web.cpp) before a later sort library: a step of a kind that
// the page was built without, told among the library's own (tests/web/sort_bridge_program.cpp),
// is refused on the console and handed on as unknown, with nothing of a known kind's; the steps
// that the page knows are handed on as the library gave them, and the word is sorted as ever.
//
// Usage: BUBBLE_SORT_WEB_BUILD=BUILD_DIR SORT_BRIDGE_PROGRAM=PROGRAM
//        node --test tests/web/sort_bridge_test.js
//        (BUILD_DIR: the web build's tree, with web/sort_source.js and sort_steps.json;
//        PROGRAM: the built sort_bridge_program.js)
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("path");
const recordedSteps = require("./recorded_steps.js");

const BUILD = process.env.BUBBLE_SORT_WEB_BUILD;
const PROGRAM = process.env.SORT_BRIDGE_PROGRAM;
if (!BUILD || !PROGRAM)
    throw new Error("BUBBLE_SORT_WEB_BUILD and SORT_BRIDGE_PROGRAM must be set");
const createProgram = require(path.resolve(PROGRAM));
const KINDS = require(path.join(BUILD, "web", "sort_source.js")).kinds;
// The library's own steps, recorded when the page was built.
const RECORDED = recordedSteps(BUILD);

const text = (letters) => Buffer.from(letters).toString("latin1");

// Runs the program on word, with steps of the later kinds told where later says ([before, kind]),
// and listens as the page does: what the bridge handed on, what it said on the console and what
// the program wrote, in their order. A console error is kept as the numbers that it names.
async function run(word, later, panel = true) {
    const heard = [];
    const sortWatch = {
        begin: (letters) => heard.push(["begin", text(letters)]),
        step: (step) => heard.push(["step", "letters" in step ?
            { ...step, letters: text(step.letters) } : step]),
        end: () => heard.push(["end"]),
    };
    const consoleError = console.error;
    console.error = (...args) => heard.push(["error", args.join(" ").match(/-?\d+/g)]);
    try {
        await createProgram({
            arguments: [word, ...later.map(([before, kind]) => `${before}:${kind}`)],
            sortWatch: panel ? sortWatch : undefined,
            print: (line) => heard.push(["print", line]),
            printErr: (line) => heard.push(["printErr", line]),
        });
    } finally {
        console.error = consoleError;
    }
    return heard;
}

// What the page must hear: the library's steps, each later one refused where it was told.
function expected(word, later, panel = true) {
    const steps = RECORDED.get(word);
    assert.ok(steps, `no steps recorded for ${word}`);
    const refused = (at) => later.filter(([before]) =>
        before === at || (at === steps.length && before > at))
        .flatMap(([, kind]) => [["error", [String(kind)]],
                                ...(panel ? [["step", { kind: `unknown (${kind})` }]] : [])]);
    const heard = panel ? [["begin", word]] : [];
    steps.forEach((step, at) => heard.push(...refused(at), ...(panel ? [["step", step]] : [])));
    heard.push(...refused(steps.length));
    if (panel)
        heard.push(["end"]);
    heard.push(["print", [...word].sort().join("")]);
    return heard;
}

const WORD = "cabcba";
const NEXT = KINDS.length;
const LAST = RECORDED.get(WORD).length;
const CASES = [
    ["no later kinds: the library's steps as they are", []],
    ["the next kind, before the first step", [[0, NEXT]]],
    ["two kinds in a row, between a comparison and the next", [[1, NEXT], [1, NEXT + 1]]],
    ["the largest kind, after the last step", [[LAST, 2147483647]]],
    ["a kind before every step and after the last", Array.from({ length: LAST + 1 },
                                                               (_, at) => [at, NEXT + at])],
    ["a negative kind, which a signed comparison would let through", [[2, -1]]],
    ["the lowest kind", [[3, -2147483648]]],
];

test("a later kind is refused, and the known ones handed on", async (t) => {
    assert.ok(LAST > 4, `${WORD} gives too few steps`);
    for (const [name, later] of CASES)
        await t.test(name, async () => assert.deepEqual(await run(WORD, later),
                                                        expected(WORD, later)));
});

test("on a page without the panel, a later kind is still said on the console", async () => {
    const later = [[0, NEXT], [LAST, NEXT + 1]];
    assert.deepEqual(await run(WORD, later, false), expected(WORD, later, false));
});

test("a later kind among the steps of words of one letter to ten", async () => {
    for (const word of ["a", "ba", "zebra", "aaaaaaaaaa"])
        assert.deepEqual(await run(word, [[0, NEXT]]), expected(word, [[0, NEXT]]));
});
