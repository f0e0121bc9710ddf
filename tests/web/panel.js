// The panel that shows the sort at work, beside the program's output: what it shows after a
// word, stepping by mouse and by keyboard alone, playing, a second word, the single file from
// file://, a phone, 320 px and a laptop, reduced motion, forced colours and what a screen
// reader is given; the sort's own code and the lines that each frame marks, the guess by keys
// and by clicks, how much the live region says a second at each pace, and a step of an
// unknown kind refused. The harness's host sends the strict policy, so every case is under it.
"use strict";

const fs = require("fs");
const path = require("path");
const { pathToFileURL } = require("url");
const h = require("./harness.js");
const recordedSteps = require("./recorded_steps.js");

const { TEXTS, Failure } = h;
const ROOT = path.join(__dirname, "..", "..");
const q = (letters) => `\u00ab${letters}\u00bb`;

// The panel as it reads now: its summary, the step and its sentence, the rows as text with the
// marks ([x] compared, *x* exchanged, _x_ in place), which buttons can be pressed and which
// lines of code are marked. With every, each frame from this one to the last, stepped by the
// Avanti button within the page, where a round trip to the browser for each frame would take
// Firefox minutes for a few words.
const panel = (page, every = false) => page.evaluate((all) => {
    const read = () => {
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
        const lines = [...document.querySelectorAll("#sort-code li")]
            .map((line, at) => (line.classList.contains("sort-line-now") ? at : -1))
            .filter((at) => at >= 0);
        // A part that the page lacks reads as null, so that a case fails on what it checks.
        const text = (id) => (document.getElementById(id) ? document.getElementById(id).textContent : null);
        return { hidden: section.hidden, summary: text("sort-summary"), count: text("sort-count"),
                 sentence: text("sort-sentence"), counts: text("sort-counts"),
                 asking: document.getElementById("sort-ask") ? !document.getElementById("sort-ask").hidden
                                                             : null,
                 verdict: text("sort-verdict"), rows, enabled, lines };
    };
    if (!all)
        return read();
    const frames = [read()];
    const forward = document.getElementById("sort-forward");
    while (!forward.disabled) {
        forward.click();
        frames.push(read());
    }
    return frames;
}, every);

// The word typed in the field, which a press of the panel's buttons may have left.
async function sortWord(page, word) {
    await h.sortWord(page, word);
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

// "Zebra": four passes, eight exchanges, each comparison asked and then told, the counts so far
// at every frame; axe finds nothing at the start, mid-way and at the end.
async function zebra(page, url) {
    await h.start(page, url);
    const shown = await sortWord(page, "Zebra");
    expect("the summary", shown.summary, `${q("zebra")} diventa ${q("aberz")}: 4 passate, 10 ` +
           "confronti, 8 scambi. Si ferma dopo la passata 4: non resta nessuna coppia da confrontare.");
    expect("the first step", [shown.count, shown.sentence, shown.counts, shown.rows, shown.enabled],
           ["Passo 1 di 30", `Parola da ordinare: ${q("zebra")}.`, "Finora: 0 confronti, 0 scambi.",
            ["Parola: z e b r a"], ["Riproduci", "Avanti", "Fine"]]);
    await h.audit(page, "the panel's first step");
    const frames = await everyFrame(page);
    expect("the steps", frames.length, 30);
    const exchanges = frames.filter((f) => /: scambio\.$/.test(f.sentence));
    expect("the exchanges told", exchanges.length, 8);
    expect("the first comparison, asked",
           [frames[2].sentence, frames[2].counts, frames[2].rows[1]],
           [`Passata 1 di 4: confronto ${q("z")} e ${q("e")}: ${q("z")} viene dopo ${q("e")}?`,
            "Finora: 1 confronto, 0 scambi.", "Passata 1: [z] [e] b r a"]);
    expect("and its outcome", [frames[3].sentence, frames[3].counts, frames[3].rows[1]],
           [`Passata 1 di 4: ${q("z")} viene dopo ${q("e")}: scambio.`,
            "Finora: 1 confronto, 1 scambio.", "Passata 1: *e* *z* b r a"]);
    expect("a pair left as it is", [frames[15].sentence, frames[15].counts, frames[15].rows[2]],
           [`Passata 2 di 4: ${q("e")} viene prima di ${q("r")}: nessuno scambio.`,
            "Finora: 6 confronti, 5 scambi.", "Passata 2: b [e] [r] a _z_"]);
    expect("the first pass's end", [frames[10].sentence, frames[10].rows[1]],
           [`Fine della passata 1: 4 scambi; ${q("z")} \u00e8 al suo posto.`, "Passata 1: e b r a _z_"]);
    const last = frames[frames.length - 1];
    expect("the last step", [last.count, last.sentence, last.counts, last.rows, last.enabled],
           ["Passo 30 di 30", "Non resta nessuna coppia da confrontare: l'ordinamento \u00e8 " +
            `finito. Risultato: ${q("aberz")}.`, "Finora: 10 confronti, 8 scambi.", ZEBRA_END,
            ["Inizio", "Indietro", "Riproduci"]]);
    await h.audit(page, "the panel's last step");
    await click(page, "sort-back");
    expect("one step back", (await panel(page)).count, "Passo 29 di 30");
    await click(page, "sort-first");
    expect("back to the start", (await panel(page)).count, "Passo 1 di 30");
    await click(page, "sort-last");
    expect("to the end", (await panel(page)).rows, ZEBRA_END);
}

// "a": nothing to sort, and the panel says so; "abcdefghji" stops after its second pass, which
// exchanged nothing; each new word replaces the last.
async function shortAndEarly(page, url) {
    await h.start(page, url);
    let shown = await sortWord(page, "a");
    expect("a", [shown.summary, shown.sentence, shown.rows, shown.enabled],
           [`${q("a")} diventa ${q("a")}: 0 passate, 0 confronti, 0 scambi. Con una sola lettera ` +
            `non serve nessuna passata.`, `Parola da ordinare: ${q("a")}. Ha una sola lettera, ` +
            "quindi non serve nessuna passata.", ["Parola: _a_"], ["Riproduci", "Avanti", "Fine"]]);
    await click(page, "sort-forward");
    shown = await panel(page);
    expect("a's end", [shown.count, shown.sentence, shown.enabled],
           ["Passo 2 di 2", "Con una sola lettera non c'\u00e8 nessuna coppia da confrontare: " +
            `l'ordinamento \u00e8 finito. Risultato: ${q("a")}.`, ["Inizio", "Indietro", "Riproduci"]]);
    await h.audit(page, "the panel for one letter");
    await page.focus("#line");
    await h.press(page, ["s", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    shown = await sortWord(page, "abcdefghji");
    expect("abcdefghji", shown.summary, `${q("abcdefghji")} diventa ${q("abcdefghij")}: 2 passate, ` +
           "17 confronti, 1 scambio. Si ferma dopo la passata 2, che non ha fatto scambi.");
    await click(page, "sort-last");
    shown = await panel(page);
    expect("abcdefghji's end", [shown.count, shown.sentence, shown.rows.length, shown.rows[2]],
           ["Passo 40 di 40", "Nella passata 2 non c'\u00e8 stato nessuno scambio, quindi le " +
            "lettere sono in ordine: l'ordinamento \u00e8 finito. Risultato: " +
            `${q("abcdefghij")}.`, 3, "Passata 2: _a_ _b_ _c_ _d_ _e_ _f_ _g_ _h_ _i_ _j_"]);
    await page.focus("#line");
    await h.press(page, ["s", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    shown = await sortWord(page, "ba");
    expect("the second word replaces the first", [shown.summary, shown.count, shown.rows],
           [`${q("ba")} diventa ${q("ab")}: 1 passata, 1 confronto, 1 scambio. Si ferma dopo la ` +
            "passata 1: non resta nessuna coppia da confrontare.", "Passo 1 di 6", ["Parola: b a"]]);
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
           "Passata 1 di 2: si confrontano le lettere vicine, dalla posizione 1 alla 3.");
    await h.press(page, Array(10).fill([" "]));
    let shown = await panel(page);
    expect("Avanti with Space to the end", [shown.count, await focused()], ["Passo 12 di 12", "Indietro"]);
    await h.press(page, [["Enter"]]);
    expect("Indietro with Enter", (await panel(page)).count, "Passo 11 di 12");
    await h.press(page, [["Shift", "Tab"], ["Enter"]]);
    shown = await panel(page);
    expect("Inizio with Enter", [shown.count, await focused()], ["Passo 1 di 12", "Avanti"]);
    // Played at the quickest pace, it steps to the end by itself and stops there.
    await h.press(page, [["Shift", "Tab"]]);
    expect("back to the player", await focused(), "Riproduci");
    await page.select("#sort-pace", "300");
    await page.focus("#sort-play");
    await h.press(page, [["Enter"]]);
    expect("playing", await page.$eval("#sort-play", (b) => b.textContent), "Pausa");
    await h.until(page, "the play to the end", () =>
        document.getElementById("sort-count").textContent === "Passo 12 di 12" &&
        document.getElementById("sort-play").textContent === "Riproduci");
    // And the field takes the next answer as before.
    await page.focus("#line");
    await h.press(page, ["n", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
}

// The text that a screen reader is given of an element: Chromium's own accessibility tree; in
// Firefox, whose tree puppeteer cannot read, the text outside aria-hidden parts.
async function readText(page, selector) {
    if ((await page.browser().version()).includes("Chrome")) {
        const tree = await page.accessibility.snapshot({ root: await page.$(selector),
                                                         interestingOnly: false });
        const texts = [];
        const walk = (node) => {
            if (node.role === "StaticText" || node.role === "text")
                texts.push(node.name);
            (node.children || []).forEach(walk);
        };
        walk(tree);
        return texts.join("");
    }
    return page.$eval(selector, (root) => {
        const text = (node) => node.nodeType === Node.TEXT_NODE ? node.textContent
            : node.getAttribute && node.getAttribute("aria-hidden") === "true" ? ""
                : [...node.childNodes].map(text).join("");
        return text(root);
    });
}

// What a screen reader is given: a region named by its heading, each step told as a sentence in
// the one polite live region, buttons with names, and at any frame the word as it stands with
// its marks, and the lines of code that run, as text and not by colour alone.
async function screenReader(page, url) {
    await h.start(page, url);
    expect("before a word, the panel", (await panel(page)).hidden, true);
    await sortWord(page, "Zebra");
    const given = await page.evaluate(() => {
        const section = document.getElementById("sort");
        const label = document.getElementById(section.getAttribute("aria-labelledby"));
        return [section.tagName, label.textContent,
                [...section.querySelectorAll("[aria-live]")].map((live) =>
                    `${live.id} ${live.getAttribute("aria-live")}`),
                document.getElementById("sort-controls").getAttribute("role"),
                document.getElementById("sort-controls").getAttribute("aria-label"),
                [...section.querySelectorAll("button")].map((b) => [b.type, b.textContent]),
                document.querySelector("label[for=sort-pace]").textContent,
                document.querySelector("label.sort-guess").textContent.trim()];
    });
    expect("the panel's parts", given, ["SECTION", "Il bubble sort al lavoro", ["sort-said polite"],
        "group", "Passo a passo", [["button", "S\u00ec"], ["button", "No"], ["button", "Inizio"],
        ["button", "Indietro"], ["button", "Riproduci"], ["button", "Avanti"], ["button", "Fine"]],
        "Velocit\u00e0", "Indovina gli scambi"]);
    // Chromium's own accessibility tree, as a screen reader gets it.
    if (page.accessibility && (await page.browser().version()).includes("Chrome")) {
        const tree = await page.accessibility.snapshot({ root: await page.$("#sort"), interestingOnly: false });
        const named = [];
        const walk = (node) => {
            if (["region", "button", "group", "heading", "combobox", "checkbox", "list"].includes(node.role))
                named.push(`${node.role} ${node.name}`);
            (node.children || []).forEach(walk);
        };
        walk(tree);
        expect("the accessibility tree", named, ["region Il bubble sort al lavoro",
            "heading Il bubble sort al lavoro", "list ", "group Passo a passo", "button Inizio",
            "button Indietro", "button Riproduci", "button Avanti", "button Fine",
            "combobox Velocit\u00e0", "checkbox Indovina gli scambi",
            "heading Il codice che lo fa: bubble_sort_watched in src/bubble_sort.cpp",
            "list Il codice che lo fa: bubble_sort_watched in src/bubble_sort.cpp"]);
    }
    await click(page, "sort-forward");
    await click(page, "sort-forward");
    await click(page, "sort-forward");
    expect("the step told", await page.$eval("#sort-said", (p) => p.textContent),
           `Passata 1 di 4: ${q("z")} viene dopo ${q("e")}: scambio.`);
    // The rows as read: the letters said once, quoted, with the marks in words.
    expect("the rows read", await readText(page, "#sort-rows"),
           `Parola: ${q("z")} ${q("e")} ${q("b")} ${q("r")} ${q("a")}.` +
           `Passata 1: ${q("e")} ${q("z")} ${q("b")} ${q("r")} ${q("a")}; confrontate ${q("e")} e ` +
           `${q("z")}, scambiate.`);
    const current = await page.$$eval("#sort-code [aria-current=step]", (lines) =>
        lines.map((line) => line.querySelector(".sort-line-number").textContent));
    expect("the lines that run, marked for a screen reader", current.length, 5);
    expect("and told", await readText(page, "#sort-gloss"), `Righe ${current[0]}-` +
           `${current[4]}: Solo se la coppia \u00e8 fuori ordine, le due lettere si scambiano: si ` +
           "mette da parte la lettera in i + 1, la pi\u00f9 bassa, al suo posto va la lettera in i, " +
           "la pi\u00f9 alta, e in i va la pi\u00f9 bassa: scambio fatto. Si ricorda che questa " +
           "passata ha fatto uno scambio.");
    await click(page, "sort-last");
    expect("the end's rows read", (await readText(page, "#sort-rows")).split(".").slice(-2)[0],
           `Passata 4: ${q("a")} ${q("b")} ${q("e")} ${q("r")} ${q("z")}; tutte al loro posto`);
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
    expect("the single file's panel", shown.count, "Passo 1 di 30");
    if (context.browser !== "chromium")
        return;
    await (await page.createCDPSession()).send("Emulation.setEmulatedMedia",
        { features: [{ name: "forced-colors", value: "active" }] });
    for (let frame = 0; frame < 3; frame++)
        await click(page, "sort-forward");
    const colours = await page.evaluate(() => {
        const probe = document.createElement("span");
        probe.style.color = "Highlight";
        document.body.append(probe);
        const highlight = getComputedStyle(probe).color;
        probe.remove();
        const pair = getComputedStyle(document.querySelector(".sort-exchanged"));
        const line = getComputedStyle(document.querySelector(".sort-line-now"));
        return [pair.backgroundColor === highlight, pair.borderTopColor === highlight,
                line.borderLeftColor === highlight];
    });
    expect("in forced colours, the exchanged pair's ground and box, and the bar of the lines " +
           "that run, are Highlight", colours, [true, true, true]);
    await h.audit(page, "the panel in forced colours", ["color-contrast"]);
}

// The model's walkthrough of a word, from its steps as the library recorded them.
function modelOf(context, word, steps) {
    const SortPanel = require(path.join(ROOT, "web", "sort_panel.js"));
    const source = require(path.resolve(context.webDirectory, "sort_source.js"));
    return SortPanel.walkthrough(word, steps, source);
}

// The code shown is src/bubble_sort.cpp's, each line with its number; and for a sample of the
// words over a, b and c, every frame shows the lines, the sentence and the row that the model
// makes of the library's steps (whose every frame the node tests check against the code run).
async function codeAndMarks(page, url, context) {
    const file = fs.readFileSync(path.join(ROOT, "src", "bubble_sort.cpp"), "utf8").split("\n");
    const recorded = recordedSteps(path.join(context.webDirectory, ".."));
    await h.start(page, url);
    // Of 7 letters and more, one word in 13 is recorded: these are among them.
    const words = ["b", "cba", "abcabc", "ccbbaa", "cabbac", "bbcbbaa", "baabbcab", "cccccbaab",
                   "bbbbcbcbca"];
    for (const [n, word] of words.entries()) {
        if (n > 0) {
            await page.focus("#line");
            await h.press(page, ["s", ["Enter"]]);
            await h.writtenEndsWith(page, TEXTS.PROMPT);
        }
        await sortWord(page, word);
        if (n === 0) {
            const shown = await page.$$eval("#sort-code li", (lines) => lines.map((line) =>
                [Number(line.querySelector(".sort-line-number").textContent),
                 line.querySelector("code").textContent]));
            expect("the code's first line", shown[0][1].startsWith("void bubble_sort_watched("), true);
            for (const [number, text] of shown)
                expect(`line ${number} of src/bubble_sort.cpp`, text, file[number - 1]);
            expect("the code's last line", [shown[shown.length - 1][1], shown.length > 15],
                   ["}", true]);
        }
        const model = modelOf(context, word, recorded.get(word));
        const frames = await panel(page, true);
        expect(`${word}: the frames`, frames.length, model.frames.length);
        frames.forEach((shown, at) => {
            const wanted = model.frames[at];
            expect(`${word}, ${wanted.count}`, [shown.count, shown.sentence, shown.counts,
                                                shown.lines, shown.rows.length],
                   [wanted.count, wanted.sentence, wanted.counts, wanted.lines, wanted.rows.length]);
        });
    }
}

// The guess by keys alone: the box ticked with Space, each question waits for S or N (Avanti and
// Fine wait too), the verdict says whether and why, a wrong answer as well as a right one, and
// playing stops at each question and goes on after it; the tally at the end.
async function guessByKeys(page, url) {
    await h.start(page, url);
    await sortWord(page, "Zebra");
    await page.focus("#sort-guess");
    await h.press(page, [[" "]]);
    expect("the guess ticked", await page.$eval("#sort-guess", (box) => box.checked), true);
    await page.focus("#sort-forward");
    await h.press(page, [["Enter"], ["Enter"]]);
    let shown = await panel(page);
    const focused = () => page.evaluate(() => document.activeElement.id);
    expect("the first question", [shown.count, shown.asking, shown.enabled, await focused()],
           ["Passo 3 di 30", true, ["Inizio", "Indietro"], "sort-yes"]);
    expect("it is said", await page.$eval("#sort-said", (p) => p.textContent),
           `Passata 1 di 4: confronto ${q("z")} e ${q("e")}: ${q("z")} viene dopo ${q("e")}? ` +
           "Scambio? S\u00ec o no.");
    await h.press(page, ["s"]);
    shown = await panel(page);
    expect("a right answer", [shown.count, shown.asking, shown.verdict, await focused()],
           ["Passo 4 di 30", false, `Giusto: ${q("z")} viene dopo ${q("e")}, quindi si scambiano.`,
            "sort-forward"]);
    await h.press(page, [["Enter"]]);
    await h.press(page, ["n"]);
    shown = await panel(page);
    expect("a wrong answer", [shown.count, shown.verdict, shown.rows[1]],
           ["Passo 6 di 30", `Sbagliato: ${q("z")} viene dopo ${q("b")}, quindi si scambiano.`,
            "Passata 1: e *b* *z* r a"]);
    // Played: it stops at the next question, and goes on after the answer.
    await page.select("#sort-pace", "300");
    await page.focus("#sort-play");
    await h.press(page, [["Enter"]]);
    await h.until(page, "the question while playing", () =>
        !document.getElementById("sort-ask").hidden);
    shown = await panel(page);
    expect("playing waits", [shown.count, await page.$eval("#sort-play", (b) => b.textContent)],
           ["Passo 7 di 30", "Riproduci"]);
    // The rest answered as the sort goes: all right but the last.
    const answers = ["s", "s", "s", "n", "s", "n", "s", "n"];
    for (const [n, key] of answers.entries()) {
        if (n > 0)
            await h.until(page, `question ${n + 3}`, () => !document.getElementById("sort-ask").hidden);
        await page.keyboard.press(key);
        if (n === 0)
            expect("playing goes on", await page.$eval("#sort-play", (b) => b.textContent), "Pausa");
    }
    await h.until(page, "the end", () =>
        document.getElementById("sort-count").textContent === "Passo 30 di 30");
    shown = await panel(page);
    expect("the tally", shown.verdict, "Hai indovinato 8 risposte su 10.");
}

// The guess by clicks (or taps): S\u00ec and No, the verdicts, a question not asked again once
// answered, and the tally.
async function guessByClicks(page, url) {
    await h.start(page, url);
    await sortWord(page, "ba");
    await click(page, "sort-guess");
    await click(page, "sort-forward");
    await click(page, "sort-forward");
    let shown = await panel(page);
    expect("the question", [shown.count, shown.asking, shown.sentence],
           ["Passo 3 di 6", true, `Passata 1 di 1: confronto ${q("b")} e ${q("a")}: ${q("b")} ` +
            `viene dopo ${q("a")}?`]);
    await h.audit(page, "the panel asking");
    await click(page, "sort-no");
    shown = await panel(page);
    expect("a wrong answer", [shown.count, shown.asking, shown.verdict],
           ["Passo 4 di 6", false, `Sbagliato: ${q("b")} viene dopo ${q("a")}, quindi si scambiano.`]);
    await click(page, "sort-back");
    expect("answered, not asked again", (await panel(page)).asking, false);
    await click(page, "sort-last");
    expect("the tally", (await panel(page)).verdict, "Hai indovinato 0 risposte su 1.");
    // Ticked anew, the guess begins again.
    await click(page, "sort-guess");
    await click(page, "sort-guess");
    await click(page, "sort-first");
    await click(page, "sort-forward");
    await click(page, "sort-forward");
    await click(page, "sort-yes");
    await click(page, "sort-last");
    shown = await panel(page);
    expect("the tally anew", shown.verdict, "Hai indovinato 1 risposta su 1.");
    await h.audit(page, "the panel's tally");
}

// How much the live regions say while the panel plays, as a screen reader hears it: the new text
// of every aria-live region (and status, log and alert) over 8 s of playing, at each pace.
async function livePace(page, url, context) {
    await h.start(page, url);
    await sortWord(page, "jihgfedcba");
    await page.evaluate(() => {
        window.livePace = { characters: 0, texts: [] };
        const regions = document.querySelectorAll("[aria-live], [role=status], [role=log], [role=alert]");
        const observer = new MutationObserver((changes) => {
            for (const region of new Set(changes.map((change) =>
                [...regions].find((r) => r.contains(change.target))))) {
                window.livePace.characters += region.textContent.length;
                window.livePace.texts.push(region.textContent);
            }
        });
        regions.forEach((region) => observer.observe(region, { childList: true, subtree: true,
                                                               characterData: true }));
    });
    const paces = { lenta: "1600", media: "800", veloce: "300" };
    const said = [];
    for (const [name, value] of Object.entries(paces)) {
        await click(page, "sort-first");
        await page.select("#sort-pace", value);
        await page.evaluate(() => { window.livePace.characters = 0; window.livePace.texts = []; });
        await click(page, "sort-play");
        await h.pause(8000);
        const heard = await page.evaluate(() => window.livePace);
        await click(page, "sort-play");
        const perSecond = heard.characters / 8;
        said.push(`${name} ${perSecond.toFixed(1)}`);
        if (perSecond > 15 || heard.texts.length === 0)
            throw new Failure(`at ${name}, the live regions said ${perSecond} characters a second: ` +
                              JSON.stringify(heard.texts));
    }
    console.log(`  (${context.browser}: characters a second said while playing: ${said.join(", ")})`);
}

// A step of a kind that the panel does not know, as the bridge hands on one that it refuses:
// said on the console, and the panel taken away rather than showing a wrong sort.
async function refusesUnknownKind(page, url, context) {
    const said = [];
    page.on("console", (message) => said.push(message.text()));
    context.allow(/Il pannello non pu\u00f2 mostrare l'ordinamento/);
    await h.start(page, url);
    await sortWord(page, "ba");
    await page.evaluate(() => showSort("ba", [{ kind: "unknown (2)" }]));
    await h.until(page, "the panel taken away", () => document.getElementById("sort").hidden);
    expect("the console", said.filter((text) => text.startsWith("Il pannello")),
           ["Il pannello non pu\u00f2 mostrare l'ordinamento: step 1 is of a kind that the sort " +
            "does not name: \"unknown (2)\""]);
}

module.exports = [
    ["panel_zebra", zebra],
    ["panel_one_letter_early_stop_second_word", shortAndEarly],
    ["panel_keyboard_only", keyboardOnly],
    ["panel_screen_reader", screenReader],
    ["panel_layouts", layouts],
    ["panel_reduced_motion", reducedMotion],
    ["panel_single_file_forced_colours", singleFileAndForcedColours],
    ["panel_code_and_marks", codeAndMarks],
    ["panel_guess_by_keys", guessByKeys],
    ["panel_guess_by_clicks", guessByClicks],
    ["panel_live_pace", livePace],
    ["panel_refuses_unknown_kind", refusesUnknownKind],
];
