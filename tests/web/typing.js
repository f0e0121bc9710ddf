// Typing in the page's field: the browser's own editing, the console's keys, every input method
// (dictation's inserted text, a composed dead key), copy and paste, and what a screen reader
// hears while a word is typed.
"use strict";

const h = require("./harness.js");

const { TEXTS, TITLE_SCREEN, Failure } = h;

async function resultShown(page, sorted, step) {
    await h.writtenEndsWith(page, TEXTS.REPEAT_QUESTION);
    const text = await h.writtenText(page);
    if (!text.endsWith(TEXTS.RESULT + sorted + TEXTS.REPEAT_QUESTION))
        throw new Failure(`${step}: the program did not sort ${sorted}:\n${await h.screen(page)}`);
}

// What a learner does at the first prompt, what the field holds before Enter, and the sorted
// word that the program answers.
const TYPED_AS_A_LEARNER = [
    ["Left three times, then e", ["Zbra", ["ArrowLeft"], ["ArrowLeft"], ["ArrowLeft"], "e"],
     "Zebra", "aberz"],
    ["Home, then Z", ["ebra", ["Home"], "Z"], "Zebra", "aberz"],
    ["End after Home", ["Zebr", ["Home"], ["End"], "a"], "Zebra", "aberz"],
    ["Up with no earlier line", [["ArrowUp"], "Zebra"], "Zebra", "aberz"],
    ["Esc, then casa", [["Escape"], "casa"], "casa", "aacs"],
    ["Esc after a word", ["Zebar", ["Escape"], "Zebra"], "Zebra", "aberz"],
    ["Ctrl-U after a word", ["Zebar", ["Control", "u"], "Zebra"], "Zebra", "aberz"],
    ["Delete under the cursor", ["Zebxra", ["ArrowLeft"], ["ArrowLeft"], ["ArrowLeft"],
                                 ["Delete"]], "Zebra", "aberz"],
    ["Backspace inside the word", ["Zebxra", ["ArrowLeft"], ["ArrowLeft"], ["Backspace"]],
     "Zebra", "aberz"],
    ["F1 and Insert", ["Zeb", ["F1"], ["Insert"], "ra"], "Zebra", "aberz"],
    ["Right past the end", ["Zebr", ["ArrowRight"], ["ArrowLeft"], ["ArrowRight"], "a"],
     "Zebra", "aberz"],
    ["Shift+Home selects, typing replaces", ["casa", ["Shift", "Home"], "Zebra"], "Zebra", "aberz"],
    ["Ctrl-A selects the line, typing replaces", ["casa", ["Control", "a"], "Zebra"], "Zebra",
     "aberz"],
];

async function typedAsALearner(page, url) {
    const faults = [];
    for (const [name, keys, word, sorted] of TYPED_AS_A_LEARNER) {
        try {
            await h.start(page, url);
            await h.press(page, keys);
            await h.fieldHolds(page, word, name);
            await h.screenIs(page, TITLE_SCREEN + word, `${name}: the prompt's line`);
            await h.press(page, [["Enter"]]);
            await resultShown(page, sorted, name);
            console.log(`  ok ${name}`);
        } catch (error) {
            faults.push(`${name}: ${error.message}`);
        }
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

// Up recalls the lines of this run: after "Zebra" and "s", twice Up is "Zebra" again; Down
// brings back what was being typed.
async function upRecalls(page, url) {
    await h.start(page, url);
    await h.press(page, ["Zebra", ["Enter"]]);
    await resultShown(page, "aberz", "the first cycle");
    await h.press(page, ["s", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    await h.press(page, ["ab", ["ArrowUp"]]);
    await h.fieldHolds(page, "s", "Up once");
    await h.press(page, [["ArrowUp"]]);
    await h.fieldHolds(page, "Zebra", "Up twice");
    await h.press(page, [["ArrowDown"], ["ArrowDown"]]);
    await h.fieldHolds(page, "ab", "Down twice");
    await h.press(page, [["ArrowUp"], ["ArrowUp"], ["Enter"]]);
    await resultShown(page, "aberz", "the second cycle");
}

// Dictation, an input method that commits without composing, the emoji panel and on-screen
// keyboards insert text with no key: typed e, inserted è, typed c reach the program as typed.
async function insertedText(page, url) {
    await h.start(page, url);
    await h.press(page, ["e"]);
    await page.keyboard.sendCharacter("\u00e8");
    await h.press(page, ["c"]);
    await h.fieldHolds(page, "e\u00e8c", "inserted text");
    await h.press(page, [["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.INVALID_CHARACTERS + TEXTS.PROMPT);
    await h.screenIs(page, TITLE_SCREEN + "e\u00e8c\n" + TEXTS.INVALID_CHARACTERS + TEXTS.PROMPT,
                     "eèc refused");
    await h.press(page, ["Z"]);
    for (const letter of "ebr")
        await page.keyboard.sendCharacter(letter);
    await h.press(page, ["a", ["Enter"]]);
    await resultShown(page, "aberz", "Z, ebr inserted, a");
}

// A dead key composes a letter: Enter while it composes hands nothing over, and the letter
// composed is in the line. Chromium composes as its input methods do; Firefox has no way for a
// script to, so there the browser's events are played as an input method gives them.
async function composedDeadKey(page, url, context) {
    await h.start(page, url);
    await h.press(page, ["caf"]);
    if (context.browser === "chromium") {
        const session = await page.createCDPSession();
        await session.send("Input.imeSetComposition", { text: "\u00b4", selectionStart: 1,
                                                        selectionEnd: 1 });
        await page.$eval("#line", (field) => field.dispatchEvent(new KeyboardEvent("keydown",
            { key: "Enter", isComposing: true, bubbles: true, cancelable: true })));
        await session.send("Input.insertText", { text: "\u00e9" });
    } else {
        await page.$eval("#line", (field) => {
            const key = (type, init) => field.dispatchEvent(new KeyboardEvent(type,
                { bubbles: true, cancelable: true, ...init }));
            key("keydown", { key: "Dead", code: "BracketLeft" });
            field.dispatchEvent(new CompositionEvent("compositionstart", { data: "" }));
            field.value = "caf\u00b4";
            field.dispatchEvent(new InputEvent("input", { data: "\u00b4", isComposing: true,
                                                          inputType: "insertCompositionText" }));
            key("keydown", { key: "Enter", isComposing: true });
            field.value = "caf\u00e9";
            field.dispatchEvent(new CompositionEvent("compositionend", { data: "\u00e9" }));
            field.dispatchEvent(new InputEvent("input", { data: "\u00e9",
                                                          inputType: "insertCompositionText" }));
        });
    }
    await h.fieldHolds(page, "caf\u00e9", "the composed letter");
    if ((await h.writtenText(page)) !== TEXTS.CLEAR_SCREEN + TITLE_SCREEN)
        throw new Failure("Enter while composing handed the line over");
    await h.press(page, [["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.INVALID_CHARACTERS + TEXTS.PROMPT);
}

// A copy and a paste as a learner makes them, with the browser's own clipboard: the field's
// text selected and copied, the field erased, and the copy pasted back.
async function copyAndPaste(page, text) {
    await page.$eval("#line", (field, t) => {
        field.value = t;
        field.select();
    }, text);
    await h.press(page, [["Control", "c"], ["Escape"]]);
    await h.fieldHolds(page, "", "Esc after the copy");
    await h.press(page, [["Control", "v"]]);
}

// A paste of 100,000 letters is one line, refused as too long; the page stays quick.
async function longPaste(page, url) {
    await h.start(page, url);
    const started = Date.now();
    await copyAndPaste(page, "x".repeat(100000));
    await h.until(page, "the paste", () => document.getElementById("line").value.length === 100000);
    await h.press(page, [["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.TOO_LONG + TEXTS.PROMPT);
    await h.press(page, ["ab", ["Enter"]]);
    await resultShown(page, "ab", "after the paste");
    console.log(`  a 100,000-letter paste and ab took ${Date.now() - started} ms`);
    const wide = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
    if (wide[0] > wide[1])
        throw new Failure(`after the paste the page is ${wide[0]} px wide in ${wide[1]}`);
}

// With the result selected on the screen, Ctrl-C copies it and the program goes on; Ctrl+V
// gives it back in the field.
async function ctrlCCopies(page, url, context) {
    await h.start(page, url);
    await h.press(page, ["Zebra", ["Enter"]]);
    await resultShown(page, "aberz", "the result");
    // As a mouse selects: the field loses the focus.
    await page.evaluate(() => {
        document.activeElement.blur();
        const output = document.getElementById("output");
        const text = [...output.childNodes].reverse().find((node) =>
            node.textContent.includes("aberz"));
        const range = document.createRange();
        const at = text.textContent.indexOf("aberz");
        range.setStart(text, at);
        range.setEnd(text, at + 5);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
    });
    await h.press(page, [["Control", "c"]]);
    if (!await h.running(page))
        throw new Failure("Ctrl-C with a selection ended the program");
    await page.evaluate(() => getSelection().removeAllRanges());
    await page.focus("#line");
    await h.press(page, [["Control", "v"]]);
    await h.fieldHolds(page, "aberz", "Ctrl+V after the copy");
    if (context.browser === "chromium") {
        await page.browserContext().overridePermissions(new URL(page.url()).origin,
            ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        if (copied !== "aberz")
            throw new Failure(`Ctrl-C copied ${JSON.stringify(copied)}`);
    }
    await h.press(page, [["Escape"], "n", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
}

// A paste with line breaks types its lines: "Zebra", "n" and a key in one paste play the whole
// dialogue. The lines are copied from a text area of the test's, with the browser's clipboard.
async function pasteOfLines(page, url) {
    await h.start(page, url);
    await page.evaluate(() => {
        const lines = document.createElement("textarea");
        lines.value = "Zebra\r\nn\nk";
        document.body.append(lines);
        lines.select();
    });
    await h.press(page, [["Control", "c"]]);
    await page.evaluate(() => document.querySelector("textarea").remove());
    await page.focus("#line");
    await h.press(page, [["Control", "v"]]);
    await h.ended(page);
    const text = await h.writtenText(page);
    if (!text.endsWith(TEXTS.RESULT + "aberz" + TEXTS.REPEAT_QUESTION + TEXTS.CLEAR_SCREEN +
                       TEXTS.CLOSING + TEXTS.KEY_REQUEST + "\n"))
        throw new Failure(`the pasted lines gave ${JSON.stringify(text.slice(-200))}`);
}

// The field asks for no help that would change a word: no autocorrect, no capitals, no spell
// check, no suggestions; a phone's Enter says it sends; the focus is plain to see.
async function fieldAsAConsole(page, url) {
    await h.start(page, url);
    const field = await page.$eval("#line", (input) => {
        const style = getComputedStyle(input);
        return {
            attributes: ["autocomplete", "autocorrect", "autocapitalize", "spellcheck",
                         "enterkeyhint"].map((name) => `${name}=${input.getAttribute(name)}`),
            focused: document.activeElement === input,
            outline: [style.outlineStyle, parseFloat(style.outlineWidth)],
        };
    });
    const expected = ["autocomplete=off", "autocorrect=off", "autocapitalize=off",
                      "spellcheck=false", "enterkeyhint=send"];
    if (field.attributes.join() !== expected.join())
        throw new Failure(`the field's attributes: ${field.attributes.join(" ")}`);
    if (!field.focused)
        throw new Failure("the page opened on its own gives its field no focus");
    if (field.outline[0] === "none" || field.outline[1] < 2)
        throw new Failure(`the focused field's outline is ${field.outline.join(" ")}px`);
    // Tab moves on, as on any page, and types nothing.
    await h.press(page, ["Zeb", ["Tab"]]);
    const after = await page.evaluate(() => [document.activeElement.id,
                                             document.getElementById("line").value]);
    if (after[0] === "line" || after[1] !== "Zeb")
        throw new Failure(`after Tab the focus is on ${JSON.stringify(after[0])} and the field ` +
                          `holds ${JSON.stringify(after[1])}`);
}

// A screen reader is told each new text of the program once: typing and editing in the field
// change nothing in the log, and a new answer is added to it, never rewritten.
async function readOncePerText(page, url) {
    await h.start(page, url);
    const structure = await page.evaluate(() => [
        document.querySelectorAll("main").length, document.querySelectorAll("h1").length,
        document.getElementById("output").getAttribute("role"),
        document.getElementById("status").getAttribute("role"),
        document.getElementById("ended").getAttribute("role")]);
    if (structure.join() !== "1,1,log,status,status")
        throw new Failure(`main, h1 and the roles: ${structure.join()}`);
    await page.evaluate(() => {
        window.logChanges = [];
        new MutationObserver((records) => {
            for (const record of records)
                window.logChanges.push(record.type === "childList"
                    ? `${record.addedNodes.length} added ${record.removedNodes.length} removed`
                    : `${record.type} changed`);
        }).observe(document.getElementById("output"), { childList: true, characterData: true,
                                                        subtree: true });
    });
    await h.press(page, ["Zebxra", ["ArrowLeft"], ["ArrowLeft"], ["Backspace"], ["Home"], "x",
                         ["Backspace"]]);
    await h.fieldHolds(page, "Zebra", "the edits");
    const whileTyping = await page.evaluate(() => window.logChanges.splice(0));
    if (whileTyping.length)
        throw new Failure(`typing changed the log: ${whileTyping.join(", ")}`);
    await h.press(page, [["Enter"]]);
    await resultShown(page, "aberz", "the result");
    const answered = await page.evaluate(() => window.logChanges.splice(0));
    if (answered.length === 0 || answered.some((change) => change !== "1 added 0 removed"))
        throw new Failure(`the answer changed the log so: ${answered.join(", ")}`);
}

module.exports = [
    ["typed_as_a_learner", typedAsALearner],
    ["up_recalls_a_line", upRecalls],
    ["inserted_text_as_dictation_gives_it", insertedText],
    ["composed_dead_key", composedDeadKey],
    ["paste_of_100000_letters", longPaste],
    ["ctrl_c_with_a_selection_copies", ctrlCCopies],
    ["paste_of_lines_types_them", pasteOfLines],
    ["field_as_a_console", fieldAsAConsole],
    ["screen_reader_told_once_per_text", readOncePerText],
];
