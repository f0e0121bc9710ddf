#!/usr/bin/env node
// Takes the pictures of the page that the README and the teachers' guide show, from the built
// page in headless Chromium, served as a school's server would serve it, and played as a pupil
// plays it. scripts/screenshots runs it after building the page, and records beside the pictures
// what they were taken from (tests/screenshots_fresh.py).
//
// Usage: screenshots.js WEB_DIRECTORY OUT_DIRECTORY   (NODE_PATH: where npm put puppeteer-core)
"use strict";

const path = require("path");
const h = require("./harness.js");

const { TEXTS, Failure } = h;

const LAPTOP = { width: 1280, height: 440, deviceScaleFactor: 1 };
const PHONE = { width: 393, height: 851, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

async function forward(page, steps) {
    for (let i = 0; i < steps; i++)
        await page.click("#sort-forward");
}

// Zebra sorted, and the panel a few steps into its first pass.
async function zebraAtWork(page) {
    await h.sortWord(page, "Zebra");
    await forward(page, 3);
}

// Each picture: its file's name, the window it is taken in, what is done first, the part of the
// page it shows (the whole window when none), and what the page must have for it (a picture of
// a part that the page lacks is not taken).
const SHOTS = [
    // The first screen, as the page opens.
    ["avvio", LAPTOP, async () => {}],
    // The README's picture.
    ["zebra", LAPTOP, zebraAtWork],
    // The panel at the end of the sort: every pass, the counts and why it stopped.
    ["pannello", LAPTOP, async (page) => {
        await h.sortWord(page, "Zebra");
        await page.click("#sort-last");
    }, "#sort"],
    // A word refused: the program's message, and its question again.
    ["rifiuto", LAPTOP, async (page) => {
        await page.focus("#line");
        await h.press(page, ["perch\u00e9", ["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.PROMPT);
    }, "#program"],
    // On a phone.
    ["telefono", PHONE, zebraAtWork],
    // The guess mode, asking before a comparison's outcome, where the page has it.
    ["indovina", LAPTOP, async (page) => {
        await h.sortWord(page, "Zebra");
        await page.click("#sort-guess");
        // Up to the first question, then its answer, right, and the next question.
        const asking = () => page.$eval("#sort-ask", (ask) => !ask.hidden);
        for (let i = 0; i < 4 && !await asking(); i++)
            await forward(page, 1);
        await page.click("#sort-yes");
        for (let i = 0; i < 4 && !await asking(); i++)
            await forward(page, 1);
        if (!await asking())
            throw new Failure("the guess mode asks nothing");
    }, "#sort", "#sort-guess"],
    // The teacher's ready words, where the page has them.
    ["parole-pronte", LAPTOP, async (page) => {
        await page.click("#teacher summary");
    }, "#teacher", "#ready"],
    // The large mode for a projector, where the page has it.
    ["schermo-grande", { width: 1280, height: 720, deviceScaleFactor: 1 }, async (page) => {
        await page.click("#teacher summary");
        await page.click("#large");
        await zebraAtWork(page);
    }, null, "#large"],
    // The worksheet: the panel as it prints.
    ["scheda", { width: 794, height: 640, deviceScaleFactor: 1 }, async (page) => {
        await h.sortWord(page, "banana");
        await page.click("#sort-last");
        await page.emulateMediaType("print");
    }],
];

async function main() {
    const [webDirectory, outDirectory] = process.argv.slice(2);
    if (!outDirectory)
        throw new Failure("usage: screenshots.js WEB_DIRECTORY OUT_DIRECTORY");
    const server = await h.serve(webDirectory);
    const { browser, close } = await h.launch("chromium");
    const faults = [];
    try {
        for (const [name, viewport, prepare, part, needs] of SHOTS) {
            const page = await browser.newPage();
            page.on("pageerror", (error) => faults.push(`${name}: ${error}`));
            await page.evaluateOnNewDocument(h.preload);
            await page.setViewport(viewport);
            // No transitions half way; a light screen, where the page has one, for a document.
            await page.emulateMediaFeatures([
                { name: "prefers-reduced-motion", value: "reduce" },
                { name: "prefers-color-scheme", value: "light" },
            ]);
            await h.start(page, server.url);
            if (needs && !await page.$(needs)) {
                console.log(`  (no ${name}.png: the page has no ${needs})`);
                await page.close();
                continue;
            }
            await prepare(page);
            // The field's blinking caret would differ from one run to the next.
            await page.evaluate(() => document.activeElement && document.activeElement.blur());
            const file = path.join(outDirectory, `${name}.png`);
            if (part)
                await (await page.$(part)).screenshot({ path: file });
            else
                await page.screenshot({ path: file });
            console.log(`  ${file}`);
            await page.close();
        }
    } finally {
        await close();
        await server.close();
    }
    if (faults.length)
        throw new Failure(`errors on the page: ${faults.join("; ")}`);
}

main().catch((error) => {
    console.error(String(error.stack || error.message));
    process.exit(1);
});
