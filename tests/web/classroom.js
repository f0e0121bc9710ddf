// The page in a classroom: the teacher's ready words, the large mode on a projector's screens at
// every zoom, the way to the panel and back on a phone, and light and dark at AA contrast.
"use strict";

const h = require("./harness.js");

const { TEXTS, Failure } = h;

// Each ready word: its case as the button names it, the word, and what the program makes of it.
const READY = [
    ["in ordine", "bello", "bello"],
    ["al contrario", "tronca", "acnort"],
    ["lettere uguali", "mamma", "aammm"],
    ["una lettera", "a", "a"],
    ["la pi\u00f9 lunga", "matematica", "aaaceimmtt"],
];

// A ready word only fills the field: the program has nothing until the pupil sends it, and then
// answers it as a typed word.
async function readyWords(page, url) {
    await h.start(page, url);
    await page.click("#teacher summary");
    for (const [name, word, sorted] of READY) {
        const before = (await h.written(page)).length;
        const label = await page.$eval(`#ready button[data-word="${word}"]`, (b) => b.textContent);
        if (label !== `${name}: ${word}`)
            throw new Failure(`the button for ${word} reads ${JSON.stringify(label)}`);
        await page.click(`#ready button[data-word="${word}"]`);
        await h.fieldHolds(page, word, `after ${name}`);
        await h.pause(100);
        const focused = await page.evaluate(() => document.activeElement.id);
        if ((await h.written(page)).length !== before || focused !== "line")
            throw new Failure(`${name}: the program was given the word, or the focus is on ` +
                              JSON.stringify(focused));
        await h.press(page, [["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.RESULT + sorted + TEXTS.REPEAT_QUESTION);
        await h.panelOf(page, word);
        await h.press(page, ["s", ["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.PROMPT);
    }
    await h.audit(page, "the ready words shown");
}

// Where the large mode's parts are in the window: whatever of the page is outside it, how the
// output and the panel stand, and the size of the panel's letters.
const largeLayout = (page) => page.evaluate(() => {
    const [width, height] = [innerWidth, innerHeight];
    const outside = [];
    for (const element of document.querySelectorAll("main *")) {
        const box = element.getBoundingClientRect();
        if (box.width < 2 || box.height < 2 || getComputedStyle(element).visibility !== "visible")
            continue;
        if (box.left < -0.5 || box.top < -0.5 || box.right > width + 0.5 || box.bottom > height + 0.5)
            outside.push(`${element.tagName.toLowerCase()}${element.id ? "#" + element.id : ""} ` +
                         `${Math.round(box.left)},${Math.round(box.top)} ` +
                         `${Math.round(box.right)},${Math.round(box.bottom)}`);
    }
    const output = document.getElementById("console").getBoundingClientRect();
    const panel = document.getElementById("sort").getBoundingClientRect();
    const letters = [...document.querySelectorAll(".sort-letter")].map((letter) =>
        parseFloat(getComputedStyle(letter).fontSize));
    return { width, height, outside: outside.slice(0, 6), scroll: [scrollX, scrollY],
             sideBySide: output.right <= panel.left && panel.top < output.bottom,
             smallest: Math.min(...letters) / height };
});

const PROJECTORS = [[1280, 720], [1920, 1080]];
// A word of five letters, and the one of ten that makes the most rows: one for each of its
// nine passes.
const LARGE_WORDS = ["Zebra", "zyxwvutsrq"];
const ZOOMS = [1, 1.5, 2];

// On each projector's screen at each zoom, after each word at its first and its last step:
// output and panel side by side, nothing outside the window, the panel's letters 5% of its
// height or more.
async function largeMode(page, url, context) {
    const faults = [];
    for (const [width, height] of PROJECTORS) {
        for (const zoom of ZOOMS) {
            const name = `${width}x${height} at ${zoom * 100}%`;
            try {
                await page.setViewport({ width: Math.round(width / zoom),
                                         height: Math.round(height / zoom), deviceScaleFactor: zoom });
                await h.start(page, url);
                await page.click("#teacher summary");
                await page.click("#large");
                await page.click("#teacher summary");
                for (const word of LARGE_WORDS) {
                    await h.sortWord(page, word);
                    for (const step of ["first", "last"]) {
                        if (step === "last")
                            await page.click("#sort-last");
                        const at = `${word}, at the ${step} step`;
                        const shown = await largeLayout(page);
                        if (shown.outside.length || shown.scroll.some((offset) => offset !== 0))
                            throw new Failure(`${at}, scrolled to ${shown.scroll}, outside ` +
                                              `${shown.width}x${shown.height}: ` +
                                              shown.outside.join("; "));
                        if (!shown.sideBySide)
                            throw new Failure(`${at} the panel is not beside the output`);
                        if (shown.smallest < 0.05)
                            throw new Failure(`${at} the letters are ` +
                                              `${(shown.smallest * 100).toFixed(1)}% of the height`);
                    }
                    if (width === 1920 && zoom === 2 && word === LARGE_WORDS[0])
                        await page.screenshot({ path: context.picture("large-1920x1080-200") });
                    await page.focus("#line");
                    await h.press(page, ["s", ["Enter"]]);
                    await h.writtenEndsWith(page, TEXTS.PROMPT);
                }
                console.log(`  ok ${name}`);
            } catch (error) {
                faults.push(`${name}: ${error.message}`);
            }
        }
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

// Whether an element shows, and where its box is in the window (to a pixel, as a scroll's
// position is rounded to the screen's pixels).
const where = (page, selector) => page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return { visible: box.height > 0 && getComputedStyle(element).visibility === "visible",
             inView: box.top >= -1 && box.bottom <= innerHeight + 1, top: box.top };
});

async function tapOrClick(page, selector, context) {
    const box = await (await page.$(selector)).boundingBox();
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    if (context.browser === "chromium")
        await page.touchscreen.tap(x, y);
    else
        await page.mouse.click(x, y);
}

const PHONES = [
    ["portrait", { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true,
                   hasTouch: true }],
    ["landscape", { width: 851, height: 393, deviceScaleFactor: 2.75, isMobile: true,
                    hasTouch: true, isLandscape: true }],
];

// On a phone, with the output long after eight refused words, a result leaves the panel below
// the screen: a link in view leads to it and gives it the focus. While the field is then out of
// view, as it is on a phone turned sideways, another link leads back to it.
async function phoneWayToThePanel(page, url, context) {
    for (const [name, viewport] of PHONES) {
        await page.setViewport(viewport);
        await h.start(page, url);
        await page.focus("#line");
        for (let refused = 0; refused < 4; refused++)
            await h.press(page, ["Zebra1", ["Enter"], "Zebrastriscia", ["Enter"]]);
        await h.press(page, ["Zebra", ["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.RESULT + "aberz" + TEXTS.REPEAT_QUESTION);
        await h.panelOf(page, "Zebra");
        await h.pause(300);
        const rows = await where(page, "#sort-rows");
        const way = await where(page, "#to-sort");
        if (rows.inView)
            throw new Failure(`${name}: the panel's rows are in view after the result`);
        if (!way.visible || !way.inView)
            throw new Failure(`${name}: the way to the panel: ${JSON.stringify(way)}`);
        await page.screenshot({ path: context.picture(`phone-${name}-zebra`) });
        await tapOrClick(page, "#to-sort a", context);
        await h.until(page, "the panel focused", () =>
            document.activeElement === document.getElementById("sort"));
        await h.pause(300);
        const reached = await where(page, "#sort-rows");
        const field = await where(page, "#line");
        const back = await where(page, "#to-field");
        if (!reached.inView || back.visible === field.inView || (back.visible && !back.inView))
            throw new Failure(`${name}, after the way: the rows ${JSON.stringify(reached)}, the ` +
                              `field ${JSON.stringify(field)}, the way back ${JSON.stringify(back)}`);
        await page.screenshot({ path: context.picture(`phone-${name}-to-the-panel`) });
        await h.audit(page, `${name}, the panel reached`);
        if (name === "landscape") {
            // The sort's last step, its rows read down to the panel's end.
            await page.click("#sort-last");
            await page.evaluate(() => document.getElementById("to-field")
                .scrollIntoView({ block: "end" }));
            await h.pause(300);
            const [hidden, shown] = [await where(page, "#line"), await where(page, "#to-field")];
            if (hidden.inView || !shown.visible || !shown.inView)
                throw new Failure(`${name}, the panel's end: the field ${JSON.stringify(hidden)}, ` +
                                  `the way back ${JSON.stringify(shown)}`);
            await tapOrClick(page, "#to-field a", context);
            await h.until(page, "the field focused", () =>
                document.activeElement === document.getElementById("line"));
            await h.pause(300);
            const returned = await where(page, "#line");
            if (!returned.inView)
                throw new Failure(`the field is out of view after the way back: ` +
                                  JSON.stringify(returned));
        }
        // The next word is typed in the field, on a screen cleared for it: at its result the
        // way shows just when the rows are out of view.
        await page.focus("#line");
        await h.press(page, ["s", ["Enter"], "banana", ["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.RESULT + "aaabnn" + TEXTS.REPEAT_QUESTION);
        await h.pause(300);
        const [nextRows, nextWay] = [await where(page, "#sort-rows"), await where(page, "#to-sort")];
        if (nextWay.visible === nextRows.inView)
            throw new Failure(`${name}, the next word: the rows ${JSON.stringify(nextRows)}, the ` +
                              `way ${JSON.stringify(nextWay)}`);
    }
}

// The page as each colour scheme shows it, in a browser that prefers it.
async function inScheme(page, context, scheme) {
    if (context.browser === "chromium") {
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
        return page;
    }
    const browser = await context.launch({ prefs: {
        "layout.css.prefers-color-scheme.content-override": scheme === "dark" ? 0 : 1 } });
    const shown = await browser.newPage();
    await context.watch(shown);
    return shown;
}

// Light and dark as the user prefers, each with every text at AA contrast (axe's check): the
// console, the teacher's tools, and the panel with a pair, an exchange and the part in place.
async function lightAndDark(page, url, context) {
    for (const [scheme, background] of [["dark", "rgb(0, 0, 0)"], ["light", "rgb(255, 255, 255)"]]) {
        const shown = await inScheme(page, context, scheme);
        await h.start(shown, url);
        const used = await shown.evaluate(() => getComputedStyle(document.documentElement)
            .backgroundColor);
        if (used !== background)
            throw new Failure(`preferring ${scheme}, the page's ground is ${used}`);
        await shown.click("#teacher summary");
        await shown.focus("#line");
        await h.press(shown, ["Zebra", ["Enter"]]);
        await h.panelOf(shown, "Zebra");
        await h.audit(shown, `${scheme}, the panel's first step`);
        await shown.click("#sort-forward");
        await h.audit(shown, `${scheme}, an exchange`);
        await shown.click("#sort-last");
        await h.audit(shown, `${scheme}, the last step`);
        if (scheme === "light")
            await shown.screenshot({ path: context.picture("light"), fullPage: true });
    }
}

module.exports = [
    ["ready_words_fill_the_field", readyWords],
    ["large_mode_on_a_projector", largeMode],
    ["phone_way_to_the_panel_and_back", phoneWayToThePanel],
    ["light_and_dark_at_aa_contrast", lightAndDark],
];
