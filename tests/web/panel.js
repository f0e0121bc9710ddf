// The panel that shows the sort at work, beside the program's output: what it shows after a
// word, stepping by mouse and by keyboard alone, playing, a second word, the single file from
// file://, a phone, 320 px and a laptop, reduced motion, forced colours and what a screen
// reader is given. The harness's host sends the strict policy, so every case is under it.
"use strict";

const { pathToFileURL } = require("url");
const h = require("./harness.js");

const { TEXTS, Failure } = h;

// The panel as it reads now: its summary, the step and its sentence, the rows as text with the
// marks ([x] compared, *x* exchanged, _x_ in place), and which buttons can be pressed.
const panel = (page) => page.evaluate(() => {
    const section = document.getElementById("sort");
    const rows = [...document.querySelectorAll("#sort-rows li")].map((row) =>
        row.querySelector(".sort-label").textContent + ": " +
        [...row.querySelectorAll(".sort-letter")].map((letter) => {
            let text = letter.classList.contains("sort-exchanged") ? `*${letter.textContent}*`
                                                                   : letter.textContent;
            if (letter.classList.contains("sort-pair") && !letter.classList.contains("sort-exchanged"))
                text = `[${text}]`;
            return letter.classList.contains("sort-placed") ? `_${text}_` : text;
        }).join(" "));
    const enabled = [...document.querySelectorAll("#sort-controls button")]
        .filter((button) => !button.disabled).map((button) => button.textContent);
    return { hidden: section.hidden, summary: document.getElementById("sort-summary").textContent,
             count: document.getElementById("sort-count").textContent,
             sentence: document.getElementById("sort-sentence").textContent, rows, enabled };
});

// The word typed in the field, which a press of the panel's buttons may have left.
async function sortWord(page, word) {
    await page.focus("#line");
    await h.press(page, [word, ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.REPEAT_QUESTION);
    await h.until(page, "the panel", () => !document.getElementById("sort").hidden);
    return panel(page);
}

const click = (page, id) => page.click(`#${id}`);

function expect(what, got, wanted) {
    if (JSON.stringify(got) !== JSON.stringify(wanted))
        throw new Failure(`${what}: ${JSON.stringify(got)}, not ${JSON.stringify(wanted)}`);
}

// Steps forwards through every frame, with the Avanti button, and gives each frame as read.
async function everyFrame(page) {
    const frames = [await panel(page)];
    while (frames[frames.length - 1].enabled.includes("Avanti")) {
        await click(page, "sort-forward");
        frames.push(await panel(page));
    }
    return frames;
}

const ZEBRA_END = ["Parola: z e b r a", "Passata 1: e b r a _z_", "Passata 2: b e a _r_ _z_",
                   "Passata 3: b a _e_ _r_ _z_", "Passata 4: _a_ _b_ _e_ _r_ _z_"];

// "Zebra": four passes, eight exchanges, each told, ending on "aberz"; axe finds nothing at the
// start, mid-way and at the end.
async function zebra(page, url) {
    await h.start(page, url);
    const shown = await sortWord(page, "Zebra");
    expect("the summary", shown.summary, "zebra diventa aberz: 4 passate, 10 confronti, " +
           "8 scambi. Si ferma dopo la passata 4: non resta nessuna coppia da confrontare.");
    expect("the first step", [shown.count, shown.sentence, shown.rows, shown.enabled],
           ["Passo 1 di 15", "Parola da ordinare: zebra.", ["Parola: z e b r a"],
            ["Riproduci", "Avanti", "Fine"]]);
    await h.audit(page, "the panel's first step");
    const frames = await everyFrame(page);
    expect("the steps", frames.length, 15);
    const exchanges = frames.filter((f) => /: confronto .*: scambio\.$/.test(f.sentence));
    expect("the exchanges told", exchanges.length, 8);
    expect("the second step", [frames[1].sentence, frames[1].rows[1]],
           ["Passata 1 di 4: confronto z e e: scambio.", "Passata 1: *e* *z* b r a"]);
    expect("the first pass's end", [frames[5].sentence, frames[5].rows[1]],
           ["Fine della passata 1: 4 scambi; z \u00e8 al suo posto.", "Passata 1: e b r a _z_"]);
    const last = frames[frames.length - 1];
    expect("the last step", [last.count, last.sentence, last.rows, last.enabled],
           ["Passo 15 di 15", "Fine della passata 4: 1 scambio. Non resta nessuna coppia da " +
            "confrontare: l'ordinamento \u00e8 finito.", ZEBRA_END, ["Inizio", "Indietro", "Riproduci"]]);
    await h.audit(page, "the panel's last step");
    await click(page, "sort-back");
    expect("one step back", (await panel(page)).count, "Passo 14 di 15");
    await click(page, "sort-first");
    expect("back to the start", (await panel(page)).count, "Passo 1 di 15");
    await click(page, "sort-last");
    expect("to the end", (await panel(page)).rows, ZEBRA_END);
}

// "a": nothing to sort, and the panel says so; "abcdefghji" stops after its second pass, which
// exchanged nothing; each new word replaces the last.
async function shortAndEarly(page, url) {
    await h.start(page, url);
    let shown = await sortWord(page, "a");
    expect("a", [shown.summary, shown.sentence, shown.rows, shown.enabled],
           ["a diventa a: 0 passate, 0 confronti, 0 scambi. Con una sola lettera non serve " +
            "nessuna passata.", "Parola da ordinare: a. Ha una sola lettera, quindi non serve " +
            "nessuna passata.", ["Parola: _a_"], []]);
    await h.audit(page, "the panel for one letter");
    await page.focus("#line");
    await h.press(page, ["s", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    shown = await sortWord(page, "abcdefghji");
    expect("abcdefghji", shown.summary, "abcdefghji diventa abcdefghij: 2 passate, 17 confronti, " +
           "1 scambio. Si ferma dopo la passata 2, che non ha fatto scambi.");
    await click(page, "sort-last");
    shown = await panel(page);
    expect("abcdefghji's end", [shown.count, shown.sentence, shown.rows.length, shown.rows[2]],
           ["Passo 20 di 20", "Fine della passata 2: nessuno scambio, quindi le lettere sono in " +
            "ordine. L'ordinamento \u00e8 finito.", 3,
            "Passata 2: _a_ _b_ _c_ _d_ _e_ _f_ _g_ _h_ _i_ _j_"]);
    await page.focus("#line");
    await h.press(page, ["s", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    shown = await sortWord(page, "ba");
    expect("the second word replaces the first", [shown.summary, shown.count, shown.rows],
           ["ba diventa ab: 1 passata, 1 confronto, 1 scambio. Si ferma dopo la passata 1: non " +
            "resta nessuna coppia da confrontare.", "Passo 1 di 3", ["Parola: b a"]]);
    // A new start empties the screen and takes the panel away with it.
    await page.focus("#line");
    await h.press(page, ["n", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
    await h.press(page, [["Enter"]]);
    await h.ended(page);
    await page.click("#ended button");
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    expect("after a new start, the panel", (await panel(page)).hidden, true);
}

// Keys alone: Tab from the field to the panel's buttons, Enter and Space step, and a button that
// the step disables hands the focus on, so the keys never lose their place.
async function keyboardOnly(page, url) {
    await h.start(page, url);
    await sortWord(page, "cba");
    const focused = () => page.evaluate(() => document.activeElement.textContent ||
                                              document.activeElement.id);
    expect("the focus after the word", await focused(), "line");
    // The first buttons are disabled at the first step: the first stop is Riproduci.
    await h.press(page, [["Tab"]]);
    expect("Tab from the field", await focused(), "Riproduci");
    await h.press(page, [["Tab"], ["Enter"]]);
    expect("Avanti with Enter", (await panel(page)).sentence,
           "Passata 1 di 2: confronto c e b: scambio.");
    await h.press(page, [[" "], [" "], [" "], [" "]]);
    let shown = await panel(page);
    expect("Avanti with Space to the end", [shown.count, await focused()], ["Passo 6 di 6", "Indietro"]);
    await h.press(page, [["Enter"]]);
    expect("Indietro with Enter", (await panel(page)).count, "Passo 5 di 6");
    await h.press(page, [["Shift", "Tab"], ["Enter"]]);
    shown = await panel(page);
    expect("Inizio with Enter", [shown.count, await focused()], ["Passo 1 di 6", "Avanti"]);
    // Played at the quickest pace, it steps to the end by itself and stops there.
    await h.press(page, [["Shift", "Tab"]]);
    expect("back to the player", await focused(), "Riproduci");
    await page.select("#sort-pace", "300");
    await page.focus("#sort-play");
    await h.press(page, [["Enter"]]);
    expect("playing", await page.$eval("#sort-play", (b) => b.textContent), "Pausa");
    await h.until(page, "the play to the end", () =>
        document.getElementById("sort-count").textContent === "Passo 6 di 6" &&
        document.getElementById("sort-play").textContent === "Riproduci");
    // And the field takes the next answer as before.
    await page.focus("#line");
    await h.press(page, ["n", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
}

// What a screen reader is given: a region named by its heading, each step told as a sentence in
// a polite live region, and buttons with names.
async function screenReader(page, url) {
    await h.start(page, url);
    expect("before a word, the panel", (await panel(page)).hidden, true);
    await sortWord(page, "Zebra");
    const given = await page.evaluate(() => {
        const section = document.getElementById("sort");
        const label = document.getElementById(section.getAttribute("aria-labelledby"));
        const live = document.getElementById("sort-step");
        return [section.tagName, label.textContent, live.getAttribute("aria-live"),
                live.contains(document.getElementById("sort-sentence")),
                document.getElementById("sort-controls").getAttribute("role"),
                document.getElementById("sort-controls").getAttribute("aria-label"),
                [...section.querySelectorAll("button")].map((b) => [b.type, b.textContent]),
                document.querySelector("label[for=sort-pace]").textContent];
    });
    expect("the panel's parts", given, ["SECTION", "Il bubble sort al lavoro", "polite", true,
        "group", "Passo a passo", [["button", "Inizio"], ["button", "Indietro"],
        ["button", "Riproduci"], ["button", "Avanti"], ["button", "Fine"]], "Velocit\u00e0"]);
    // Chromium's own accessibility tree, as a screen reader gets it.
    if (page.accessibility && (await page.browser().version()).includes("Chrome")) {
        const tree = await page.accessibility.snapshot({ root: await page.$("#sort"), interestingOnly: false });
        const named = [];
        const walk = (node) => {
            if (["region", "button", "group", "heading", "combobox"].includes(node.role))
                named.push(`${node.role} ${node.name}`);
            (node.children || []).forEach(walk);
        };
        walk(tree);
        expect("the accessibility tree", named, ["region Il bubble sort al lavoro",
            "heading Il bubble sort al lavoro", "group Passo a passo", "button Inizio",
            "button Indietro", "button Riproduci", "button Avanti", "button Fine",
            "combobox Velocit\u00e0"]);
    }
    await click(page, "sort-forward");
    expect("the step told", await page.$eval("#sort-step", (p) => p.innerText.replace(/\n/g, " ")),
           "Passo 2 di 15 Passata 1 di 4: confronto z e e: scambio.");
}

// Beside the output on a laptop, below it on a phone and at 320 px: nothing sideways, every row
// on one line, the longest word's too; the screenshots are left beside the page.
async function layouts(page, url, context) {
    const screens = [
        ["panel-laptop", { width: 1280, height: 800, deviceScaleFactor: 1 }, "beside"],
        ["panel-phone", { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true,
                          hasTouch: true }, "below"],
        ["panel-narrow", { width: 320, height: 600, deviceScaleFactor: 1 }, "below"],
    ];
    for (const [name, viewport, where] of screens) {
        await page.setViewport(viewport);
        await h.start(page, url);
        await sortWord(page, "Zebra");
        await click(page, "sort-forward");
        await click(page, "sort-forward");
        const box = await page.evaluate(() => {
            const rect = (id) => document.getElementById(id).getBoundingClientRect();
            // A row on one line is no taller than one of its letters.
            const rows = [...document.querySelectorAll("#sort-rows li")].map((row) =>
                row.getBoundingClientRect().height /
                row.querySelector(".sort-letter").getBoundingClientRect().height);
            return { program: rect("program").toJSON(), panel: rect("sort").toJSON(), rows,
                     wide: document.documentElement.scrollWidth, window: innerWidth };
        });
        const found = box.panel.left >= box.program.right - 1 && box.panel.top < box.program.bottom
            ? "beside" : box.panel.top >= box.program.bottom - 1 ? "below" : "overlapping";
        if (found !== where)
            throw new Failure(`${name}: the panel is ${found} the output: ${JSON.stringify(box)}`);
        if (box.wide > box.window)
            throw new Failure(`${name}: the page is ${box.wide} px wide in ${box.window}`);
        if (box.rows.some((lines) => lines > 1.5))
            throw new Failure(`${name}: a row is broken over lines: ${box.rows}`);
        await page.evaluate(() => document.getElementById("sort").scrollIntoView());
        await page.screenshot({ path: context.picture(name), fullPage: true });
        await h.audit(page, name);
        // The longest word's rows, ten letters and nine passes, fit the line too.
        await page.focus("#line");
        await h.press(page, ["s", ["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.PROMPT);
        await sortWord(page, "jihgfedcba");
        await click(page, "sort-last");
        const longest = await page.evaluate(() => [...document.querySelectorAll("#sort-rows li")]
            .map((row) => row.getBoundingClientRect().height /
                          row.querySelector(".sort-letter").getBoundingClientRect().height));
        if (longest.length !== 10 || longest.some((lines) => lines > 1.5))
            throw new Failure(`${name}: the rows of jihgfedcba are ${longest}`);
    }
}

// Reduced motion: the marks change in steps, with no transition; without it, a short one.
async function reducedMotion(page, url, context) {
    const transition = (shown) => shown.$eval(".sort-letter",
        (letter) => getComputedStyle(letter).transitionDuration);
    await h.start(page, url);
    await sortWord(page, "ba");
    expect("the transition with motion", await transition(page), "0.15s, 0.15s");
    let shown = page;
    if (context.browser === "chromium") {
        await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
    } else {
        const browser = await context.launch({ prefs: { "ui.prefersReducedMotion": 1 } });
        shown = await browser.newPage();
        await context.watch(shown);
        await h.start(shown, url);
        await sortWord(shown, "ba");
    }
    expect("reduced motion asked for", await shown.evaluate(() =>
        matchMedia("(prefers-reduced-motion: reduce)").matches), true);
    expect("the transition with reduced motion", await transition(shown), "0s");
}

// The single file from disk, where nothing is fetched: the panel is there too, and in forced
// colours the pair compared is still boxed in the system's highlight.
async function singleFileAndForcedColours(page, url, context) {
    await h.start(page, pathToFileURL(context.single).href);
    const shown = await sortWord(page, "Zebra");
    expect("the single file's panel", shown.count, "Passo 1 di 15");
    if (context.browser !== "chromium")
        return;
    await (await page.createCDPSession()).send("Emulation.setEmulatedMedia",
        { features: [{ name: "forced-colors", value: "active" }] });
    await click(page, "sort-forward");
    const colours = await page.evaluate(() => {
        const probe = document.createElement("span");
        probe.style.color = "Highlight";
        document.body.append(probe);
        const highlight = getComputedStyle(probe).color;
        probe.remove();
        const pair = getComputedStyle(document.querySelector(".sort-exchanged"));
        return [pair.backgroundColor === highlight, pair.borderTopColor === highlight];
    });
    expect("in forced colours, the exchanged pair's ground and box are Highlight", colours,
           [true, true]);
    await h.audit(page, "the panel in forced colours", ["color-contrast"]);
}

module.exports = [
    ["panel_zebra", zebra],
    ["panel_one_letter_early_stop_second_word", shortAndEarly],
    ["panel_keyboard_only", keyboardOnly],
    ["panel_screen_reader", screenReader],
    ["panel_layouts", layouts],
    ["panel_reduced_motion", reducedMotion],
    ["panel_single_file_forced_colours", singleFileAndForcedColours],
];
