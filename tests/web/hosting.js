// Where the page is opened, how it loads and how it fails: from file://, as one file, offline
// after a load, from a strict host, a host that names another charset, and in a host's frame.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { pathToFileURL } = require("url");
const h = require("./harness.js");

const { TEXTS, TITLE_SCREEN, FAILED, ENDED, LOADING, Failure } = h;

// The program's whole dialogue to its end, from a new start's title screen.
async function playToEnd(page, word = "Zebra", sorted = "aberz") {
    await h.enter(page, `${word}\n`);
    await h.writtenEndsWith(page, TEXTS.RESULT + sorted + TEXTS.REPEAT_QUESTION);
    await h.enter(page, "n\n");
    await h.writtenEndsWith(page, TEXTS.KEY_REQUEST);
    await h.press(page, ["k"]);
    await h.ended(page);
}

const pressAgain = async (page) => {
    await page.click("#ended button");
    await h.until(page, "a new start", (title) => window.bubbleSort.running &&
        document.getElementById("output").textContent === title, TITLE_SCREEN);
};

// A file's address as a browser is given it: a path may hold "#", "%" or a space, and may be
// relative to the current directory.
const fileUrl = (file) => pathToFileURL(file).href;

// Opened from disk as a teacher opens it, by its file:// URL, with no browser flags for it.
const fromDisk = (file) => async (page, url, context) => {
    await h.start(page, fileUrl(file(context)));
    await h.screenIs(page, TITLE_SCREEN, "the title screen");
    await playToEnd(page);
    await pressAgain(page);
    await playToEnd(page, "banana", "aaabnn");
    const others = context.requests.filter((address) => !address.startsWith("file://") &&
                                                       !address.startsWith("data:"));
    if (others.length)
        throw new Failure(`the page asked for more than its files: ${others.join(" ")}`);
};

// The single file asks for nothing else at all.
async function singleFile(page, url, context) {
    await fromDisk(() => context.single)(page, url, context);
    const others = context.requests.filter((address) => address !== fileUrl(context.single) &&
                                                       !address.startsWith("data:"));
    if (others.length)
        throw new Failure(`the single file asked for: ${others.join(" ")}`);
}

// The page copied where a teacher may keep it, in a folder whose name holds "#", "%" and a
// space, and opened by an address relative to the current directory as well as an absolute one:
// the folder and the single file each play to the end.
async function fromDiskWhereThePathHoldsAHash(page, url, context) {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), "bubble-sort-page-"));
    context.closers.push(async () => fs.rmSync(top, { recursive: true, force: true }));
    const folder = path.join(top, "classe 3#B 100%", "web");
    fs.cpSync(context.webDirectory, folder, { recursive: true });
    fs.copyFileSync(context.single, path.join(folder, "..", "bubble-sort.html"));
    const copied = { ...context, webDirectory: folder, single: path.join(folder, "..", "bubble-sort.html") };
    const relative = path.relative(process.cwd(), copied.single);
    for (const [name, file] of [["the folder", path.join(folder, "index.html")],
                                ["the single file", copied.single],
                                ["the single file by a relative path", relative]]) {
        try {
            await fromDisk(() => file)(page, url, copied);
        } catch (error) {
            throw new Failure(`${name} at ${file}: ${error.message}`);
        }
    }
}

// After one load the network may go: every new start uses the module compiled at the load.
async function offline(page, url, context) {
    const host = await context.serve();
    await h.start(page, host.url);
    await playToEnd(page);
    const loaded = host.requests.length;
    await pressAgain(page);
    if (host.requests.length !== loaded)
        throw new Failure(`a new start asked for ${host.requests.slice(loaded).join(" ")}`);
    await playToEnd(page);
    // Chromium has puppeteer's offline mode; over WebDriver BiDi Firefox has none, so every
    // request the page makes from now on fails, as offline, and the server goes away too.
    if (context.browser === "chromium") {
        await page.setOfflineMode(true);
    } else {
        await page.setRequestInterception(true);
        page.on("request", (request) => request.abort());
    }
    await host.close();
    const asked = context.requests.length;
    await pressAgain(page);
    await playToEnd(page, "banana", "aaabnn");
    await pressAgain(page);
    if (context.requests.length !== asked)
        throw new Failure(`offline, a new start asked for ${context.requests.slice(asked).join(" ")}`);
}

// Under the strict policy the session plays, every file but the page is asked for with the
// release in its query, and the text can be seen: the console's pixels are not all one colour.
async function strictHost(page, url, context) {
    await h.start(page, url);
    await h.screenIs(page, TITLE_SCREEN, "the title screen");
    const unversioned = context.requests.filter((address) =>
        new URL(address).pathname !== "/" && !/\?v=\d+\.\d+\.\d+$/.test(address));
    if (unversioned.length)
        throw new Failure(`asked for without the release: ${unversioned.join(" ")}`);
    const shares = h.colours(Buffer.from(await (await page.$("#console")).screenshot()));
    const [background, share] = shares[0];
    // WebKit's text, smoothed in grey only, colours fewer pixels than Chromium's: 2.8% of them.
    if (share > 0.98)
        throw new Failure(`the console is ${Math.round(share * 100)}% of one colour, ${background}`);
    await playToEnd(page);
}

// Whatever keeps the program from starting, or stops it, the page says so in Italian, and typing
// no longer looks like a working program.
const FAILURES = [
    ["a host whose policy refuses WebAssembly", { policy: "default-src 'self'" }, ""],
    ["the program's script missing", { missing: "bubble-sort.js" }, "bubble-sort.js"],
    ["the console's script missing", { missing: "console.js" }, "console.js"],
    ["the module spoilt", { altered: { "bubble-sort.js": (text) =>
        text.replace(/createBubbleSort\.module = "[^"]{8}/, 'createBubbleSort.module = "AAAAAAAA') } },
     ""],
    ["the program stopped by an error in a read", { altered: { "bubble-sort.js": (text) =>
        text.replace("Module.terminal.read(size)",
                     "Promise.reject(new Error(\"lettura fallita\"))") } },
     "lettura fallita"],
];

async function failuresTold(page, url, context) {
    const faults = [];
    // A missing file is a failed request, which the browser reports on the console itself;
    // Firefox reports the error that stopped the program even though the page handled it.
    // A policy that refuses WebAssembly is reported as well.
    context.allow(/404|Failed to load resource|Loading failed|lettura fallita|WebAssembly|wasm-unsafe-eval/);
    for (const [name, options, reason] of FAILURES) {
        const host = await context.serve(options);
        await page.goto(host.url);
        try {
            await h.until(page, "the message", (failed) =>
                document.body.innerText.split("\n").some((line) => line.startsWith(failed)), FAILED);
            const line = await page.evaluate((failed) => document.body.innerText.split("\n")
                .find((text) => text.startsWith(failed)), FAILED);
            if (!line.includes(reason))
                throw new Failure(`the message gives no reason: ${line}`);
            await h.until(page, "the field gone", () => document.getElementById("line").hidden);
            await h.audit(page, name);
            console.log(`  ok ${name}: ${line}`);
        } catch (error) {
            faults.push(`${name}: ${error.message}`);
        }
        await host.close();
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

// Until the program's first screen the page says that it is loading.
async function loadingNotice(page, url, context) {
    const host = await context.serve({ held: "bubble-sort.js" });
    const going = page.goto(host.url);
    going.catch(() => {});
    await h.until(page, "the loading notice", (loading) => {
        const status = document.getElementById("status");
        return status && !status.hidden && status.textContent === loading;
    }, LOADING);
    await h.audit(page, "the loading notice");
    host.release();
    await going;
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    if (!await page.$eval("#status", (status) => status.hidden))
        throw new Failure("the loading notice stays after the first screen");
}

// What is typed while the program loads is kept for it, as a terminal keeps what is typed
// before a program reads: a word left in the field, or a whole line, sent with its Enter.
const TYPED_WHILE_LOADING = [
    ["a word left in the field", ["Zebra"], "Zebra"],
    ["a line sent", ["Zebra", ["Enter"]], ""],
];

async function typedWhileLoading(page, url, context) {
    for (const [name, keys, left] of TYPED_WHILE_LOADING) {
        const host = await context.serve(h.HELD_PROGRAM);
        await page.goto(host.url);
        await h.until(page, "the field's focus while the program loads", (loading) =>
            document.activeElement === document.getElementById("line") &&
            document.getElementById("status").textContent === loading, LOADING);
        await h.press(page, keys);
        await page.evaluate(() => window.letTheProgramGo());
        if (left) {
            await h.writtenEndsWith(page, TEXTS.PROMPT);
            const field = await h.fieldValue(page);
            if (field !== left)
                throw new Failure(`${name}: the field holds ${JSON.stringify(field)} at the prompt`);
            await h.press(page, [["Enter"]]);
        }
        await h.writtenEndsWith(page, TEXTS.RESULT + "aberz" + TEXTS.REPEAT_QUESTION);
        await host.close();
    }
}

// A host that says its texts are ISO-8859-1 garbles none of the page's own Italian.
async function charsetOfTheHost(page, url, context) {
    const host = await context.serve({ held: "bubble-sort.js", charset: "ISO-8859-1" });
    const going = page.goto(host.url);
    going.catch(() => {});
    await h.until(page, "the loading notice", () => {
        const status = document.getElementById("status");
        return status && !status.hidden && status.textContent !== "";
    });
    const loading = await page.$eval("#status", (status) => status.textContent);
    host.release();
    await going;
    await h.writtenEndsWith(page, TEXTS.PROMPT);
    await playToEnd(page);
    const notice = await page.$eval("#ended span", (span) => span.textContent);
    if (loading !== LOADING || notice !== ENDED)
        throw new Failure(`the notices read ${JSON.stringify(loading)} and ${JSON.stringify(notice)}`);
}

// A learning platform's page, on another origin, with a field of its own before the frame and a
// link after it.
const hostPage = (url) => `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>Platform</title><link rel="icon" href="data:,"></head><body><input id="before" aria-label="before">
<iframe src="${url}" title="Bubble Sort" width="600" height="400"></iframe>
<a id="after" href="#after">after</a></body></html>`;

async function framed(page, url, context) {
    const platform = await context.serve({ pages: { "/platform.html": hostPage(url) } });
    await page.goto(`${platform.url}platform.html`);
    await page.focus("#before");
    const frame = () => page.frames().find((f) => f.url().startsWith(url));
    await h.until(page, "the frame", () => document.querySelector("iframe") !== null);
    for (let tries = 0; !frame() && tries < 200; tries++)
        await h.pause(20);
    await frame().waitForFunction((prompt) =>
        document.getElementById("output").textContent.endsWith(prompt), { timeout: 20000 },
    TEXTS.PROMPT);
    return frame();
}

// Opened inside a host's frame while someone types in the host, the page takes no focus: the
// letters stay in the host's field.
async function noFocusTakenWhenEmbedded(page, url, context) {
    await framed(page, url, context);
    await h.press(page, ["abc"]);
    const typed = await page.$eval("#before", (field) => [field.value,
                                                           document.activeElement.id]);
    if (typed[0] !== "abc" || typed[1] !== "before")
        throw new Failure(`the host's field holds ${JSON.stringify(typed[0])}, the focus is on ` +
                          JSON.stringify(typed[1]));
}

// In a frame, with the program waiting for a word, Tab goes from the field on to the host's
// next link, and Shift+Tab back.
async function tabOutOfTheFrame(page, url, context) {
    const frame = await framed(page, url, context);
    await frame.click("#line");
    await h.press(page, ["Zeb"]);
    const inField = await frame.$eval("#line", (field) => document.activeElement === field &&
                                                          field.value);
    if (inField !== "Zeb")
        throw new Failure(`typing in the frame's field gave ${JSON.stringify(inField)}`);
    await h.press(page, [["Tab"]]);
    const after = await page.evaluate(() => document.activeElement.id);
    if (after !== "after")
        throw new Failure(`Tab went to ${JSON.stringify(after)}, not the host's link`);
    await h.press(page, [["Shift", "Tab"]]);
    const back = await frame.evaluate(() => document.activeElement.id);
    if (back !== "line")
        throw new Failure(`Shift+Tab went to ${JSON.stringify(back)}, not the field`);
}

module.exports = [
    ["from_disk_the_folder", fromDisk((context) => path.join(context.webDirectory, "index.html"))],
    ["from_disk_the_single_file", singleFile],
    ["from_disk_where_the_path_holds_a_hash", fromDiskWhereThePathHoldsAHash],
    ["offline_after_the_first_load", offline],
    ["strict_host_text_visible", strictHost],
    ["failures_told_in_italian", failuresTold],
    ["loading_notice_until_the_first_screen", loadingNotice],
    ["typed_while_loading_is_kept", typedWhileLoading],
    ["charset_of_the_host_garbles_nothing", charsetOfTheHost],
    ["no_focus_taken_when_embedded", noFocusTakenWhenEmbedded],
    ["tab_out_of_the_frame", tabOutOfTheFrame],
];
