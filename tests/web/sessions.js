// Whole sessions on the page: a learner's, every piped session typed line by line (the bytes
// written must be those of a POSIX terminal session), and the ways a run ends.
"use strict";

const path = require("path");
const { execFileSync } = require("child_process");
const h = require("./harness.js");
const { NOT_KEYS } = require("./keys.js");

const { TEXTS, TITLE_SCREEN, Failure } = h;
const CLOSING_SCREEN = TEXTS.CLOSING + TEXTS.KEY_REQUEST;

// The table of piped sessions, as a POSIX terminal session shows it: the clears and the key
// request are there. Only inputs that can be typed (UTF-8 text) are taken.
function typedCases(transcripts) {
    const script = `
import json, sys
sys.path.insert(0, sys.argv[1])
import transcripts as t
from program_texts import CLEAR_SCREEN, KEY_REQUEST
cases = []
for name, stdin, pieces in t.CASES:
    if type(stdin) is not bytes:
        continue
    try:
        typed = stdin.decode("utf-8")
    except UnicodeDecodeError:
        continue
    shown = b"".join(CLEAR_SCREEN if p is t.CLEAR else KEY_REQUEST + b"\\n" if p is t.PAUSE else p
                     for p in pieces)
    cases.append([name, typed, list(shown)])
print(json.dumps(cases))`;
    return JSON.parse(execFileSync("python3", ["-c", script, path.dirname(transcripts)],
                                   { maxBuffer: 1 << 28 }));
}

// A learner's session, typed key by key: the screen after each answer is the program's text
// since the last clear with the words typed after their prompts, and axe finds nothing at any
// step.
async function session(page, url, context) {
    await h.start(page, url);
    await h.screenIs(page, TITLE_SCREEN, "the title screen");
    await h.audit(page, "the title screen");
    let shown = TITLE_SCREEN;
    const steps = [
        ["abcdefghijk", "too long", TEXTS.TOO_LONG + TEXTS.PROMPT],
        ["abc1", "invalid", TEXTS.INVALID_CHARACTERS + TEXTS.PROMPT],
        ["Zebra", "the result", TEXTS.RESULT + "aberz" + TEXTS.REPEAT_QUESTION],
    ];
    for (const [typed, step, answer] of steps) {
        await h.press(page, [typed]);
        await h.screenIs(page, shown + typed, `${step}: typed`);
        await h.audit(page, `${step}: typed`);
        await h.press(page, [["Enter"]]);
        shown += typed + "\n" + answer;
        await h.writtenEndsWith(page, answer);
        await h.screenIs(page, shown, step);
    }
    await h.audit(page, "the question");
    await h.press(page, ["s", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.CLEAR_SCREEN + TITLE_SCREEN);
    await h.screenIs(page, TITLE_SCREEN, "the title screen after a clear");
    await h.press(page, ["banana", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.REPEAT_QUESTION);
    await h.press(page, ["n", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
    await h.screenIs(page, CLOSING_SCREEN, "the closing screen");
    await h.audit(page, "the closing screen");
    await page.screenshot({ path: context.picture("closing") });
    await h.press(page, ["k"]);
    await h.ended(page);
    await h.screenIs(page, CLOSING_SCREEN + "\n", "after the key, unechoed");
    await h.audit(page, "the end notice");
    // Enter on the focused button starts the program again.
    await h.press(page, [["Enter"]]);
    await h.until(page, "a new start", (title) => window.bubbleSort.running &&
        document.getElementById("output").textContent === title, TITLE_SCREEN);
}

function tableOfSessions(transcripts) {
    return async (page, url) => {
        const faults = [];
        for (const [name, typed, expected] of typedCases(transcripts)) {
            await h.start(page, url);
            await h.enter(page, typed);
            // What the input did not settle, the end of input does: whenever the program waits
            // in a read with nothing left to take, Ctrl-D hands over a part line or ends the input.
            for (;;) {
                await h.until(page, "a read or the key wait", (request) => {
                    const bytes = window.bubbleSortTap.written();
                    const tail = new TextDecoder("latin1").decode(
                        bytes.subarray(bytes.length - request.length));
                    return tail === request || window.bubbleSort.reading() ||
                        !window.bubbleSort.running;
                }, TEXTS.KEY_REQUEST);
                if ((await h.writtenText(page)).endsWith(TEXTS.KEY_REQUEST) || !await h.running(page))
                    break;
                await page.$eval("#line", (field) => field.dispatchEvent(new KeyboardEvent(
                    "keydown", { key: "d", ctrlKey: true, bubbles: true, cancelable: true })));
            }
            if (await h.running(page)) {
                await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
                await h.press(page, ["k"]);
            }
            await h.until(page, "the end", () => !window.bubbleSort.running);
            const bytes = Buffer.from(await h.written(page));
            const shown = await h.screen(page);
            if (Buffer.compare(bytes, Buffer.from(expected)) !== 0)
                faults.push(`${name}: wrote ${JSON.stringify(bytes.toString("latin1").slice(0, 300))}...`);
            else if (shown !== CLOSING_SCREEN + "\n")
                faults.push(`${name}: the screen holds ${JSON.stringify(shown)}`);
            else
                console.log(`  ok ${name}`);
        }
        if (faults.length)
            throw new Failure(faults.join("\n"));
    };
}

// "n", Enter and a key typed at once, as fast as a script types: the key typed ahead ends the
// key wait.
async function keyTypedAhead(page, url) {
    await h.start(page, url);
    await h.enter(page, "Zebra\nn\nk");
    await h.ended(page);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST + "\n");
}

// A new start, "Zebra" and "n", each by its keys, to the closing screen's wait for a key.
async function toTheClosingWait(page, url) {
    await h.start(page, url);
    await h.press(page, ["Zebra", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.REPEAT_QUESTION);
    await h.press(page, ["n", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
}

// An Enter held down at the closing screen ends the key wait; its auto-repeats do not press
// "Ricomincia", a fresh press does.
async function heldEnter(page, url) {
    await toTheClosingWait(page, url);
    await page.keyboard.down("Enter");
    await h.ended(page);
    for (let repeat = 0; repeat < 5; repeat++) {
        await page.keyboard.down("Enter");
        await h.pause(30);
    }
    await h.pause(200);
    if (await h.running(page))
        throw new Failure("a held Enter started the program again");
    await page.keyboard.up("Enter");
    await page.keyboard.press("Enter");
    await h.until(page, "a new start", () => window.bubbleSort.running);
}

// Ctrl-C ends the program, as at a terminal: ^C after what was typed, the end notice, and
// nothing more to type.
async function ctrlCEnds(page, url) {
    await h.start(page, url);
    await h.press(page, ["Zeb", ["Control", "c"]]);
    await h.ended(page);
    await h.screenIs(page, TITLE_SCREEN + "Zeb^C\n", "Ctrl-C");
    if (!await page.$eval("#line", (field) => field.hidden))
        throw new Failure("the field is still there after Ctrl-C");
    const before = await h.writtenText(page);
    await h.press(page, ["Zebra", ["Enter"]]);
    await h.pause(200);
    if ((await h.writtenText(page)) !== before)
        throw new Failure("the program went on after Ctrl-C");
}

// Ctrl-D on a typed part hands it over as it is, so that the rest typed after it completes the
// word; on an empty line it ends the input, which goes to the closing screen.
async function ctrlD(page, url) {
    await h.start(page, url);
    await h.press(page, ["Zeb", ["Control", "d"], "ra"]);
    await h.screenIs(page, TITLE_SCREEN + "Zebra", "Ctrl-D after Zeb");
    await h.press(page, [["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.RESULT + "aberz" + TEXTS.REPEAT_QUESTION);
    await h.press(page, [["Control", "d"]]);
    await h.writtenEndsWith(page, TEXTS.REPEAT_QUESTION + TEXTS.CLEAR_SCREEN + CLOSING_SCREEN);
    await h.press(page, ["k"]);
    await h.ended(page);
}

// At the closing screen every key value that names no key leaves the wait alone, as the browser
// hands it (a key's down and up, with the field focused); the next key ends it.
async function keysThatAreNoKeys(page, url) {
    await toTheClosingWait(page, url);
    for (const key of NOT_KEYS) {
        await page.evaluate((value) => {
            for (const type of ["keydown", "keyup"]) {
                (document.activeElement || document.body).dispatchEvent(
                    new KeyboardEvent(type, { key: value, bubbles: true, cancelable: true }));
            }
        }, key);
        await h.pause(50);
        if (!await h.running(page) || !(await h.writtenText(page)).endsWith(TEXTS.KEY_REQUEST))
            throw new Failure(`${key} ended the wait for a key`);
    }
    await h.screenIs(page, CLOSING_SCREEN, "the closing screen after the keys that are no keys");
    await h.press(page, ["k"]);
    await h.ended(page);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST + "\n");
}

module.exports = (transcripts) => [
    ["session_as_a_learner_plays_it", session],
    ["piped_sessions_typed", tableOfSessions(transcripts)],
    ["key_typed_ahead_ends_the_wait", keyTypedAhead],
    ["held_enter_does_not_start_again", heldEnter],
    ["keys_that_are_no_keys_leave_the_wait", keysThatAreNoKeys],
    ["ctrl_c_ends", ctrlCEnds],
    ["ctrl_d_hands_over_or_ends_the_input", ctrlD],
];
