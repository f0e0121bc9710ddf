// Screens of every kind: a phone, 320 CSS pixels, 200% and 400% zoom, high-density screens,
// forced colours, print and the user's own font size. Words are never broken and nothing
// scrolls sideways; the screenshots are left beside the build's page for a person to look at.
"use strict";

const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const h = require("./harness.js");

const { TEXTS, Failure } = h;

// Each is a window's size in CSS pixels and its pixel ratio: zoom is a smaller window of
// larger pixels.
const SCREENS = [
    ["phone", { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true }],
    ["narrow", { width: 320, height: 600, deviceScaleFactor: 1 }],
    ["zoom-200", { width: 640, height: 400, deviceScaleFactor: 2 }],
    ["zoom-400", { width: 320, height: 200, deviceScaleFactor: 4 }],
    ["laptop-1.5", { width: 1280, height: 800, deviceScaleFactor: 1.5 }],
];

// The words of the screen that a line break cuts in two, and how wide the page is in its window.
const layout = (page) => page.evaluate(() => {
    const broken = [];
    const walker = document.createTreeWalker(document.getElementById("output"),
                                             NodeFilter.SHOW_TEXT);
    const console = document.getElementById("console").getBoundingClientRect();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const word of node.textContent.matchAll(/\S+/g)) {
            const range = document.createRange();
            range.setStart(node, word.index);
            range.setEnd(node, word.index + word[0].length);
            const rects = [...range.getClientRects()].filter((rect) => rect.width > 0);
            const tops = new Set(rects.map((rect) => Math.round(rect.top)));
            // Only a word wider than the whole line may be broken.
            if (tops.size > 1 && range.getBoundingClientRect().width < console.width)
                broken.push(word[0]);
        }
    }
    return { broken, scrollWidth: document.documentElement.scrollWidth, width: innerWidth,
             ratio: devicePixelRatio };
});

async function screensOfEveryKind(page, url, context) {
    const faults = [];
    for (const [name, viewport] of SCREENS) {
        try {
            await page.setViewport(viewport);
            await h.start(page, url);
            await h.press(page, ["Zebra", ["Enter"]]);
            await h.writtenEndsWith(page, TEXTS.REPEAT_QUESTION);
            await h.press(page, ["n"]);
            const shown = await layout(page);
            if (shown.broken.length)
                throw new Failure(`words broken: ${shown.broken.join(" ")}`);
            if (shown.scrollWidth > shown.width)
                throw new Failure(`the page is ${shown.scrollWidth} px wide in ${shown.width}`);
            if (Math.abs(shown.ratio - viewport.deviceScaleFactor) > 0.05)
                throw new Failure(`the pixel ratio is ${shown.ratio}`);
            await page.screenshot({ path: context.picture(name) });
            // A tap on the console gives the field the keyboard, and so brings up the on-screen
            // one. Over WebDriver BiDi Firefox has no touch, so there it is a click.
            await page.evaluate(() => document.activeElement.blur());
            const box = await (await page.$("#output")).boundingBox();
            // Where the console is in the window: the page may have scrolled to the field.
            const [x, y] = [box.x + box.width / 2,
                            Math.min(Math.max(box.y + box.height / 2, 4), viewport.height - 4)];
            if (viewport.hasTouch && context.browser === "chromium")
                await page.touchscreen.tap(x, y);
            else
                await page.mouse.click(x, y);
            await h.until(page, "the keyboard on the field", () =>
                document.activeElement === document.getElementById("line"));
            await h.press(page, [["Enter"]]);
            await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
            console.log(`  ok ${name}: ${viewport.width}x${viewport.height} at ` +
                        `${viewport.deviceScaleFactor}`);
        } catch (error) {
            faults.push(`${name}: ${error.message}`);
        }
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

// A system colour as this browser resolves it.
const systemColour = (page, name, property) => page.evaluate((n, p) => {
    const probe = document.createElement("span");
    probe.style[p] = n;
    document.body.append(probe);
    const value = getComputedStyle(probe)[p];
    probe.remove();
    return value;
}, name, property);

const rgb = (text) => (text.match(/\d+/g) || []).slice(0, 3).map(Number).join();

// The page's text in the system's colours, once, on the system's background: a page in forced
// colours or the user's colours is a page like any other.
async function checkSystemColours(page, context, name) {
    const canvas = rgb(await systemColour(page, "Canvas", "backgroundColor"));
    const text = rgb(await systemColour(page, "CanvasText", "color"));
    const used = await page.evaluate(() => [getComputedStyle(document.getElementById("output")).color,
        getComputedStyle(document.documentElement).backgroundColor]);
    if (rgb(used[0]) !== text || rgb(used[1]) !== canvas)
        throw new Failure(`${name}: the text is ${used[0]} on ${used[1]}, not CanvasText ${text} ` +
                          `on Canvas ${canvas}`);
    const png = Buffer.from(await page.screenshot({ path: context.picture(name) }));
    const shares = h.colours(png);
    const [commonest, share] = shares[0];
    const textShare = shares.filter(([colour]) => colour.join() === text)
        .reduce((sum, [, s]) => sum + s, 0);
    if (commonest.join() !== canvas || share < 0.8 || textShare < 0.002)
        throw new Failure(`${name}: ${Math.round(share * 100)}% of the screen is ${commonest}, ` +
                          `${(textShare * 100).toFixed(2)}% the text's ${text}`);
}

async function forcedColours(page, url, context) {
    let shown = page;
    if (context.browser === "chromium") {
        // Chromium's own emulation of a contrast theme, which puppeteer does not name.
        await (await page.createCDPSession()).send("Emulation.setEmulatedMedia",
            { features: [{ name: "forced-colors", value: "active" }] });
    } else {
        // Firefox's own setting: the user's colours, always, over the page's.
        const browser = await context.launch({ prefs: { "browser.display.document_color_use": 2 } });
        shown = await browser.newPage();
        await context.watch(shown);
    }
    await h.start(shown, url);
    await h.press(shown, ["Zebra", ["Enter"]]);
    await h.writtenEndsWith(shown, TEXTS.REPEAT_QUESTION);
    const active = await shown.evaluate(() => matchMedia("(forced-colors: active)").matches);
    if (!active)
        throw new Failure("the browser did not force its colours");
    await checkSystemColours(shown, context, "forced-colours");
    // The colours are the user's own choice then: axe's contrast, which reads the page's
    // colours, has nothing to judge.
    await h.audit(shown, "forced colours", ["color-contrast"]);
}

// Printed, the screen is dark text on white paper: the browser's own print, as a PDF, turned
// into a picture by poppler's pdftoppm.
async function print(page, url, context) {
    await h.start(page, url);
    await h.press(page, ["Zebra", ["Enter"]]);
    await h.writtenEndsWith(page, TEXTS.REPEAT_QUESTION);
    const pdf = path.join(path.dirname(context.picture("print")), `web-print-${context.browser}.pdf`);
    fs.writeFileSync(pdf, await page.pdf({ format: "A4" }));
    const picture = context.picture("print");
    execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-singlefile", pdf,
                              picture.replace(/\.png$/, "")]);
    const shares = h.colours(fs.readFileSync(picture));
    const dark = shares.filter(([c]) => Math.max(...c) < 96).reduce((sum, [, s]) => sum + s, 0);
    if (shares[0][0].join() !== "255,255,255" || dark < 0.002)
        throw new Failure(`printed, the page is mostly ${shares[0][0]}, ` +
                          `${(dark * 100).toFixed(2)}% dark (${picture})`);
}

// The browser's font size is the console's: set larger, every line of text grows with it.
async function userFontSize(page, url, context) {
    let shown = page;
    if (context.browser === "chromium") {
        const session = await page.createCDPSession();
        await session.send("Page.setFontSizes", { fontSizes: { standard: 24, fixed: 20 } });
    } else {
        const browser = await context.launch({ prefs: { "font.size.variable.x-western": 24,
                                                        "font.size.monospace.x-western": 20 } });
        shown = await browser.newPage();
        await context.watch(shown);
    }
    await h.start(shown, url);
    const sizes = await shown.evaluate(() => ["console", "line", "status", "ended"].map((id) =>
        getComputedStyle(document.getElementById(id)).fontSize));
    if (sizes.some((size) => size !== "24px"))
        throw new Failure(`with the browser's font size at 24px: ${sizes.join(" ")}`);
}

module.exports = [
    ["screens_of_every_kind", screensOfEveryKind],
    ["forced_colours", forcedColours],
    ["print_shows_the_text", print],
    ["user_font_size", userFontSize],
];
