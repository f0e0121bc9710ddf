// Where a browser holds the page back: no WebAssembly, no JavaScript, a frame sandboxed without
// allow-forms, and the page's own layout, which must not shift under the reader at the load, at
// a result or when the panel first shows.
"use strict";

const h = require("./harness.js");

const { TEXTS, FAILED, LOADING, Failure } = h;

// The page in a browser that runs no WebAssembly: Firefox with it turned off in its settings, as
// a school's managed browser may be, and Chromium with its interface taken away before the page.
async function noWebAssembly(page, url, context) {
    let shown = page;
    if (context.browser === "chromium") {
        await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    } else {
        const browser = await context.launch({ prefs: { "javascript.options.wasm": false } });
        shown = await browser.newPage();
        await context.watch(shown);
    }
    await shown.goto(url);
    await h.until(shown, "the message", (failed) =>
        document.getElementById("status").textContent.startsWith(failed), FAILED);
    const told = await shown.evaluate(() => [typeof WebAssembly,
        document.getElementById("status").textContent, document.getElementById("line").hidden,
        document.getElementById("ended").hidden]);
    if (told[0] !== "undefined")
        throw new Failure(`the browser still has WebAssembly: ${told[0]}`);
    const reason = `${FAILED}: questo browser non esegue WebAssembly, che gli serve: forse ` +
        "\u00e8 disattivato nelle impostazioni.";
    if (told[1] !== reason || !told[2] || told[3])
        throw new Failure(`without WebAssembly the page says ${JSON.stringify(told[1])}, ` +
                          `the field hidden ${told[2]}, the end told ${!told[3]}`);
    await h.audit(shown, "no WebAssembly");
}

// Without JavaScript the page says, in Italian, that it needs it, and nothing else: no loading
// notice that never ends, no tools that do nothing.
async function noJavaScript(page, url, context) {
    let shown;
    if (context.browser === "chromium") {
        shown = await context.browserHandle.newPage();
        context.closers.push(() => shown.close());
        await shown.setJavaScriptEnabled(false);
    } else {
        const browser = await context.launch({ prefs: { "javascript.enabled": false } });
        shown = await browser.newPage();
    }
    await shown.goto(url);
    const text = await shown.evaluate(() => document.body.innerText.trim());
    const notice = "Bubble Sort\n\nQuesta pagina ha bisogno di JavaScript, che in questo " +
        "browser \u00e8 disattivato: attivalo nelle impostazioni del browser e ricarica la pagina.";
    if (text !== notice)
        throw new Failure(`without JavaScript the page reads ${JSON.stringify(text)}`);
}

// A learning platform's page that frames the page in a sandbox of its own.
const sandboxPage = (url, sandbox) => `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>Platform</title><link rel="icon" href="data:,"></head><body>
<iframe src="${url}" sandbox="${sandbox}" title="Bubble Sort" width="700" height="500"></iframe>
</body></html>`;

// WebKit (WebKitGTK 2.50.6 here) matches 'self' against the opaque origin of a frame sandboxed
// without allow-same-origin, which nothing matches, and so refuses every file of the page's own
// (WebKit's bug 316847, mended upstream by its pull request 66923): there the page is served with
// its origin named beside 'self', as a host that frames it so must name it for such a browser.
const ORIGIN_NAMED = h.POLICY.replace(/'self'/g, "'self' http://127.0.0.1:*");

// Framed without allow-forms, the page still takes a word from a keyboard that has no Enter
// key, whose send goes by the form alone (here: an Enter whose key event the page never sees),
// and from one that has it.
async function sandboxWithoutForms(page, url, context) {
    const faults = [];
    for (const sandbox of ["allow-scripts", "allow-scripts allow-same-origin"]) {
        try {
            const framed = context.browser === "webkit" && !sandbox.includes("allow-same-origin")
                ? (await context.serve({ policy: ORIGIN_NAMED })).url : url;
            const pages = { "/platform.html": sandboxPage(framed, sandbox) };
            const platform = await context.serve({ pages });
            await page.goto(`${platform.url}platform.html`);
            let frame = null;
            for (let tries = 0; !frame && tries < 500; tries++) {
                frame = page.frames().find((f) => f.url().startsWith(framed)) || null;
                if (!frame)
                    await h.pause(20);
            }
            if (!frame)
                throw new Failure("the frame never came");
            const outputEnds = (text) => frame.waitForFunction((t) =>
                document.getElementById("output").textContent.endsWith(t), { timeout: 20000 }, text);
            await outputEnds(TEXTS.PROMPT);
            await frame.evaluate(() => window.addEventListener("keydown", (event) => {
                if (event.key === "Enter" && window.noEnterKey)
                    event.stopImmediatePropagation();
            }, true));
            await frame.click("#line");
            await frame.evaluate(() => { window.noEnterKey = true; });
            await h.press(page, ["Zebra", ["Enter"]]);
            await outputEnds(TEXTS.RESULT + "aberz" + TEXTS.REPEAT_QUESTION);
            await frame.evaluate(() => { window.noEnterKey = false; });
            await h.press(page, ["s", ["Enter"]]);
            await outputEnds(TEXTS.PROMPT);
            console.log(`  ok sandbox="${sandbox}"`);
        } catch (error) {
            faults.push(`sandbox="${sandbox}": ${error.message}`);
        }
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

// Put in the page before its scripts: every shift of its layout that no input of the reader's
// caused. Chromium measures them itself (the layout-shift entries that CLS sums); elsewhere each
// frame's boxes are compared with the last frame's, and a visible box that moved is a shift.
function watchShifts() {
    window.layoutShifts = [];
    const name = (node) => node && node.nodeType === 1
        ? node.tagName.toLowerCase() + (node.id ? `#${node.id}` : "") : String(node && node.nodeName);
    if (PerformanceObserver.supportedEntryTypes.includes("layout-shift")) {
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) {
                if (!entry.hadRecentInput)
                    window.layoutShifts.push(`${entry.value.toFixed(4)} at ` +
                        `${entry.startTime.toFixed(0)} ms: ${entry.sources.map((source) =>
                            `${name(source.node)} ${source.previousRect.y}->${source.currentRect.y}`)
                            .join(", ")}`);
            }
        }).observe({ type: "layout-shift", buffered: true });
        return;
    }
    let input = -Infinity;
    for (const type of ["keydown", "pointerdown", "mousedown"])
        window.addEventListener(type, (event) => {
            if (event.isTrusted)
                input = performance.now();
        }, true);
    let boxes = new Map();
    const frame = () => {
        const now = new Map();
        for (const element of document.querySelectorAll("body *")) {
            const box = element.getBoundingClientRect();
            if (box.width < 2 || box.height < 2 || getComputedStyle(element).visibility !== "visible")
                continue;
            const at = [box.left + scrollX, box.top + scrollY];
            now.set(element, at);
            const before = boxes.get(element);
            if (before && (Math.abs(before[0] - at[0]) > 0.5 || Math.abs(before[1] - at[1]) > 0.5) &&
                performance.now() - input > 500)
                window.layoutShifts.push(`${name(element)} ${before} -> ${at} at ` +
                                         `${performance.now().toFixed(0)} ms`);
        }
        boxes = now;
        requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
}

const shifts = async (page, when) => {
    await h.pause(600);
    const found = await page.evaluate(() => window.layoutShifts.splice(0));
    return found.map((shift) => `${when}: ${shift}`);
};

// No shift at the load, at a result and the panel's first frame, at the next word's, and at a
// new start, on a laptop's window and a phone's. The program is held at the load, so that the
// page is drawn as it loads, as on a slow machine, before the program's first screen.
async function noLayoutShift(page, url, context) {
    await page.evaluateOnNewDocument(watchShifts);
    const found = [];
    for (const [name, viewport] of [
        ["laptop", { width: 1280, height: 800, deviceScaleFactor: 1 }],
        ["phone", { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true,
                    hasTouch: true }]]) {
        await page.setViewport(viewport);
        const host = await context.serve(h.HELD_PROGRAM);
        await page.goto(host.url);
        await h.until(page, "the loading notice", (loading) =>
            document.getElementById("status").textContent === loading, LOADING);
        await h.pause(300);
        await page.evaluate(() => window.letTheProgramGo());
        await h.writtenEndsWith(page, TEXTS.PROMPT);
        found.push(...await shifts(page, `${name}, the load`));
        await page.focus("#line");
        await h.press(page, ["Zebra", ["Enter"]]);
        await h.panelOf(page, "Zebra");
        found.push(...await shifts(page, `${name}, the result and the panel's first frame`));
        await h.press(page, ["s", ["Enter"], "banana", ["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.RESULT + "aaabnn" + TEXTS.REPEAT_QUESTION);
        found.push(...await shifts(page, `${name}, the next word`));
        await h.press(page, ["n", ["Enter"]]);
        await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
        await h.press(page, ["k"]);
        await h.ended(page);
        await page.click("#ended button");
        await h.writtenEndsWith(page, TEXTS.PROMPT);
        found.push(...await shifts(page, `${name}, a new start`));
        await host.close();
    }
    if (found.length)
        throw new Failure(`the layout shifted:\n${found.join("\n")}`);
}

module.exports = [
    ["no_webassembly_told_in_italian", noWebAssembly],
    ["no_javascript_told_in_italian", noJavaScript],
    ["sandbox_without_forms_takes_the_word", sandboxWithoutForms],
    ["no_layout_shift", noLayoutShift],
];
