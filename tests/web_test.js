#!/usr/bin/env node
// Plays the page as a learner would, in headless Chromium and in Firefox, from a server on
// 127.0.0.1 that sends a strict Content-Security-Policy and from file://, and checks the screen
// that xterm.js shows and the bytes that the program wrote.
//
// Usage: web_test.js BROWSER WEB_DIRECTORY TRANSCRIPTS_PY [CASE...]
//        (BROWSER chromium or firefox; NODE_PATH: where npm put puppeteer-core)
"use strict";

const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [browserName, webDirectory, transcripts, ...onlyCases] = process.argv.slice(2);
const SINGLE_FILE = path.join(webDirectory, "..", "bubble-sort.html");
const CLEAR = "\x1b[H\x1b[2J\x1b[3J";
const KEY_REQUEST = "Premere un tasto per continuare . . . ";
const FAILED = "Impossibile avviare il programma";
const TIMEOUT = 20000;
// What the page needs of a host, and no more: the README names it.
const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// The table of piped sessions, as a POSIX terminal session shows it: the clears and the key
// request are there. Only inputs that can be typed (UTF-8 text) are taken.
function typedCases() {
    const script = `
import json, sys
sys.path.insert(0, sys.argv[1])
import transcripts as t
cases = []
for name, stdin, pieces in t.CASES:
    if type(stdin) is not bytes:
        continue
    try:
        typed = stdin.decode("utf-8")
    except UnicodeDecodeError:
        continue
    shown = b"".join(b"\\x1b[H\\x1b[2J\\x1b[3J" if p is t.CLEAR else
                     b"Premere un tasto per continuare . . . \\n" if p is t.PAUSE else p
                     for p in pieces)
    cases.append([name, typed, list(shown)])
print(json.dumps(cases))`;
    const out = execFileSync("python3", ["-c", script, path.dirname(transcripts)],
                             { maxBuffer: 1 << 28 });
    return JSON.parse(out);
}

// Serves the page's folder with the strict policy, or another. missing: a file answered with
// 404; held: a file whose answer waits until release() is called; altered: a file's contents
// given anew.
function serve(directory, { missing = null, held = null, altered = {}, policy = POLICY } = {}) {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                    ".svg": "image/svg+xml", ".wasm": "application/wasm" };
    const requests = [];
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, "http://127.0.0.1");
        requests.push(url.pathname);
        const file = url.pathname === "/" ? "index.html" : path.basename(url.pathname);
        fs.readFile(path.join(directory, file), async (error, data) => {
            if (error || file === missing) {
                response.writeHead(404);
                response.end();
                return;
            }
            if (file === held)
                await released;
            response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain",
                                      "Content-Security-Policy": policy });
            response.end(file in altered ? altered[file](data.toString("utf8")) : data);
        });
    });
    const sockets = new Set();
    server.on("connection", (socket) => {
        sockets.add(socket);
        socket.on("close", () => sockets.delete(socket));
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        requests,
        release,
        // The network is gone: nothing answers any more.
        close: () => new Promise((done) => {
            server.close(done);
            for (const socket of sockets)
                socket.destroy();
        }),
    })));
}

class Failure extends Error {}

async function until(page, what, predicate, argument) {
    try {
        await page.waitForFunction(predicate, { timeout: TIMEOUT, polling: 20 }, argument);
    } catch (error) {
        throw new Failure(`waited for ${what}; the screen holds:\n${await screen(page)}`);
    }
}

const screen = (page) => page.evaluate(() => {
    const buffer = window.bubbleSortTerminal.buffer.active;
    const lines = [];
    for (let y = 0; y < window.bubbleSortTerminal.rows; y++)
        lines.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
    return lines.join("\n").replace(/\n+$/, "");
});

const written = (page) => page.evaluate(() => Array.from(window.bubbleSortTap.written()));
const writtenText = async (page) => Buffer.from(await written(page)).toString("latin1");
const type = (page, data) => page.evaluate((d) => window.bubbleSortTerminal.input(d), data);

async function writtenEndsWith(page, text) {
    await until(page, JSON.stringify(text.slice(-40)), (t) => {
        const bytes = window.bubbleSortTap.written();
        const tail = new TextDecoder("latin1").decode(bytes.subarray(bytes.length - t.length));
        return tail === t;
    }, text);
    await parsed(page);
}

// xterm.js takes what is written in a later task: the screen holds it once an empty write after
// it has been taken.
const parsed = (page) => page.evaluate(() =>
    new Promise((done) => window.bubbleSortTerminal.write("", done)));

async function start(page, url) {
    await page.goto(url);
    await until(page, "the page", () => window.bubbleSort && window.bubbleSortTerminal);
    await writtenEndsWith(page, PROMPT);
    if (!await page.$eval("#status", (status) => status.hidden))
        throw new Failure("the loading notice stays after the first screen");
}

// The screen holds each text on a line of its own, in this order, the first on the first line
// when first is given.
function expectScreen(shown, texts, step, first = false) {
    const lines = shown.split("\n");
    let at = 0;
    for (const text of texts) {
        while (at < lines.length && !lines[at].includes(text))
            at++;
        if (at === lines.length || (first && text === texts[0] && at !== 1))
            throw new Failure(`${step}: ${JSON.stringify(text)} is not where it belongs:\n${shown}`);
        at++;
    }
}

const PROMPT = "\n\tinserisci l'array di caratteri : ";
// After a clear the title stands at the top: an empty line, then the title.
const TITLE_SCREEN = ["Bubble Sort", "Caricamento di un array di caratteri", "e riordino alfabetico",
                      "inserisci l'array di caratteri :"];

async function session(page, url) {
    await start(page, url);
    expectScreen(await screen(page), TITLE_SCREEN, "the title screen", true);
    await type(page, "abcdefghijk\r");
    await writtenEndsWith(page, "Ripeti . \n\n\tinserisci l'array di caratteri : ");
    expectScreen(await screen(page), ["abcdefghijk", "Array troppo lungo !! Ripeti ."],
                 "too long");
    await type(page, "abc1\r");
    await writtenEndsWith(page, "Riprova.\n\n\n\tinserisci l'array di caratteri : ");
    expectScreen(await screen(page), ["Sono stati inseriti dei caratteri non validi!! Riprova."],
                 "invalid");
    await type(page, "Zebra\r");
    await writtenEndsWith(page, "<s / n> ");
    expectScreen(await screen(page), ["Array di caratteri riordinato = : aberz",
                                      "Vuoi ripetere il programma ? <s / n>"], "the result");
    await type(page, "s\r");
    await writtenEndsWith(page, "\n\tinserisci l'array di caratteri : ");
    expectScreen(await screen(page), TITLE_SCREEN, "the title screen after a clear", true);
    await type(page, "banana\r");
    await writtenEndsWith(page, "<s / n> ");
    expectScreen(await screen(page), ["Array di caratteri riordinato = : aaabnn"], "again");
    await type(page, "n\r");
    await writtenEndsWith(page, KEY_REQUEST);
    expectScreen(await screen(page), ["programma terminato", KEY_REQUEST.trim()],
                 "the closing screen");
    await page.screenshot({ path: path.join(webDirectory, "..", `web-closing-${browserName}.png`) });
    await type(page, "k");
    await until(page, "the end", () => !window.bubbleSort.running);
    if ((await screen(page)).includes(KEY_REQUEST + "k"))
        throw new Failure("the key was echoed");
    if (await page.$eval("#ended", (ended) => ended.hidden))
        throw new Failure("the page does not say that the program has ended");
    // Enter on the focused button starts the program again.
    await page.keyboard.press("Enter");
    await until(page, "a new start", () => window.bubbleSort.running &&
        window.bubbleSortTerminal.buffer.active.getLine(1).translateToString().includes("Bubble"));
}

async function tableOfSessions(page, url) {
    const faults = [];
    for (const [name, typed, expected] of typedCases()) {
        await start(page, url);
        await type(page, typed.replace(/\n/g, "\r"));
        // What the input did not settle, the end of input does: whenever the program waits in
        // a read with nothing left to take, Ctrl-D hands over a part line or ends the input.
        for (;;) {
            await until(page, "a read or the key wait", (request) => {
                const bytes = window.bubbleSortTap.written();
                const tail = new TextDecoder("latin1").decode(
                    bytes.subarray(bytes.length - request.length));
                return tail === request || window.bubbleSort.reading() ||
                    !window.bubbleSort.running;
            }, KEY_REQUEST);
            if ((await writtenText(page)).endsWith(KEY_REQUEST) ||
                !await page.evaluate(() => window.bubbleSort.running))
                break;
            await type(page, "\x04");
        }
        // A key typed ahead, as what follows the last line feed, ends the key wait itself.
        if (await page.evaluate(() => window.bubbleSort.running)) {
            await writtenEndsWith(page, KEY_REQUEST);
            await type(page, "k");
        }
        await until(page, "the end", () => !window.bubbleSort.running);
        const bytes = await written(page);
        if (Buffer.compare(Buffer.from(bytes), Buffer.from(expected)) !== 0)
            faults.push(`${name}: wrote ${JSON.stringify(Buffer.from(bytes).toString("latin1")
                .slice(0, 300))}...`);
        else
            console.log(`  ok ${name}`);
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

async function lineEditing(page, url) {
    await start(page, url);
    await type(page, "Zebrx\x7fa\r");
    await writtenEndsWith(page, "<s / n> ");
    expectScreen(await screen(page), ["Zebra", "riordinato = : aberz"], "Backspace");
    await type(page, "s\r\x04");
    await writtenEndsWith(page, KEY_REQUEST);
    expectScreen(await screen(page), ["programma terminato"], "Ctrl-D on an empty line");
}

async function pastedWord(page, url) {
    await start(page, url);
    const started = Date.now();
    await page.evaluate(() => window.bubbleSortTerminal.paste("x".repeat(100000)));
    await type(page, "\r");
    await writtenEndsWith(page, "Ripeti . \n\n\tinserisci l'array di caratteri : ");
    await type(page, "è\r");
    await writtenEndsWith(page, "Riprova.\n\n\n\tinserisci l'array di caratteri : ");
    const bytes = await written(page);
    await type(page, "ab\r");
    await writtenEndsWith(page, "riordinato = : ab\n\n\tVuoi ripetere il programma ? <s / n> ");
    console.log(`  a 100,000-letter paste, è and ab took ${Date.now() - started} ms`);
    if (!Buffer.from(bytes).toString("latin1").includes("Array troppo lungo"))
        throw new Failure("the paste was not refused as too long");
}

// --- Where the page is opened, how it loads, and how it fails ---

// The program's whole dialogue to its end, from a new start's title screen.
async function playToEnd(page, word = "Zebra", sorted = "aberz") {
    await type(page, `${word}\r`);
    await writtenEndsWith(page, "<s / n> ");
    expectScreen(await screen(page), [`riordinato = : ${sorted}`], `${word} sorted`);
    await type(page, "n\r");
    await writtenEndsWith(page, KEY_REQUEST);
    await type(page, "k");
    await until(page, "the end", () => !window.bubbleSort.running);
}

const pressAgain = async (page) => {
    await page.click("#ended button");
    await until(page, "a new start", (prompt) => {
        const bytes = window.bubbleSortTap.written();
        return window.bubbleSort.running && new TextDecoder("latin1").decode(
            bytes.subarray(bytes.length - prompt.length)) === prompt;
    }, PROMPT);
    await parsed(page);
};

// Opened from disk as a teacher opens it, by its file:// URL, with no browser flags for it.
const fromDisk = (file) => async (page, url, context) => {
    await session(page, `file://${file}`);
    await playToEnd(page);
    const others = context.requests.filter((address) => !address.startsWith("file://") &&
                                                       !address.startsWith("data:"));
    if (others.length)
        throw new Failure(`the page asked for more than its files: ${others.join(" ")}`);
};

// The single file asks for nothing else at all.
async function singleFile(page, url, context) {
    await fromDisk(SINGLE_FILE)(page, url, context);
    const others = context.requests.filter((address) => address !== `file://${SINGLE_FILE}` &&
                                                       !address.startsWith("data:"));
    if (others.length)
        throw new Failure(`the single file asked for: ${others.join(" ")}`);
}

// After one load the network may go: every new start uses the module compiled at the load.
async function offline(page, url, context) {
    const host = await context.serve();
    await start(page, host.url);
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
    expectScreen(await screen(page), TITLE_SCREEN, "the third start offline", true);
    if (context.requests.length !== asked)
        throw new Failure(`offline, a new start asked for ${context.requests.slice(asked).join(" ")}`);
}

// A PNG that Chromium or Firefox wrote: 8 bits a channel, RGB or RGBA, not interlaced.
function decodePng(png) {
    let at = 8;
    const chunks = [];
    let width, height, type;
    while (at < png.length) {
        const length = png.readUInt32BE(at);
        const name = png.toString("latin1", at + 4, at + 8);
        const data = png.subarray(at + 8, at + 8 + length);
        if (name === "IHDR") {
            [width, height] = [data.readUInt32BE(0), data.readUInt32BE(4)];
            if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0)
                throw new Failure(`a PNG of a kind this test does not read: ${data.toString("hex")}`);
            type = data[9];
        } else if (name === "IDAT") {
            chunks.push(data);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(chunks));
    const channels = type === 6 ? 4 : 3;
    const stride = width * channels;
    const pixels = Buffer.alloc(height * stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        for (let x = 0; x < stride; x++) {
            const byte = raw[y * (stride + 1) + 1 + x];
            const left = x >= channels ? pixels[y * stride + x - channels] : 0;
            const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
            const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
            const p = left + up - corner;
            const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
            const paeth = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            const predicted = [0, left, up, (left + up) >> 1, paeth][filter];
            pixels[y * stride + x] = (byte + predicted) & 0xff;
        }
    }
    return { width, height, channels, pixels };
}

// Under the strict policy the session plays and its text can be seen: the terminal's pixels are
// not all of its background's colour.
async function strictHost(page, url, context) {
    await session(page, url);
    await playToEnd(page);
    // Every file but the page itself is asked for with the release, so no cached file of an
    // older one is taken.
    const unversioned = context.requests.filter((address) =>
        new URL(address).pathname !== "/" && !/\?v=\d+\.\d+\.\d+$/.test(address));
    if (unversioned.length)
        throw new Failure(`asked for without the release: ${unversioned.join(" ")}`);
    const image = decodePng(Buffer.from(await (await page.$("#terminal")).screenshot()));
    const { pixels, channels } = image;
    const background = pixels.subarray(0, 3).join();
    let text = 0;
    for (let at = 0; at < pixels.length; at += channels) {
        if (pixels.subarray(at, at + 3).join() !== background)
            text++;
    }
    if (text < 500)
        throw new Failure(`only ${text} pixels of the terminal differ from its background ${background}`);
    console.log(`  ${text} of ${image.width}x${image.height} pixels are text`);
}

// Whatever keeps the program from starting, or stops it, the page says so in Italian, and typing
// no longer looks like a working program.
const FAILURES = [
    ["a host whose policy refuses WebAssembly", { policy: "default-src 'self'" }, ""],
    ["the program's script missing", { missing: "bubble-sort.js" }, "bubble-sort.js"],
    ["xterm.js missing", { missing: "xterm.js" }, "xterm.js"],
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
            await until(page, "the message", (failed) =>
                document.body.innerText.split("\n").some((line) => line.startsWith(failed)), FAILED);
            const line = await page.evaluate((failed) => document.body.innerText.split("\n")
                .find((text) => text.startsWith(failed)), FAILED);
            if (!line.includes(reason))
                throw new Failure(`the message gives no reason: ${line}`);
            if (await page.evaluate(() => window.bubbleSortTerminal !== undefined)) {
                await type(page, "Zebra\r");
                if ((await screen(page)).includes("Zebra"))
                    throw new Failure("typing still echoes");
            }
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
    await until(page, "the loading notice", () => {
        const status = document.getElementById("status");
        return status && !status.hidden && status.innerText.trim() === "Caricamento…";
    });
    host.release();
    await going;
    await until(page, "the title screen", (prompt) => window.bubbleSortTap.written().length > 0);
    await writtenEndsWith(page, PROMPT);
    if (!await page.$eval("#status", (status) => status.hidden))
        throw new Failure("the loading notice stays after the first screen");
    await host.close();
}

// An Enter held down at the closing screen ends the key wait; its auto-repeats do not press
// "Ricomincia", a fresh press does.
async function heldEnter(page, url) {
    await start(page, url);
    await type(page, "Zebra\r");
    await writtenEndsWith(page, "<s / n> ");
    await type(page, "n\r");
    await writtenEndsWith(page, KEY_REQUEST);
    await page.keyboard.down("Enter");
    await until(page, "the end", () => !window.bubbleSort.running);
    for (let repeat = 0; repeat < 5; repeat++) {
        await page.keyboard.down("Enter");
        await new Promise((resolve) => setTimeout(resolve, 30));
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
    if (await page.evaluate(() => window.bubbleSort.running))
        throw new Failure("a held Enter started the program again");
    await page.keyboard.up("Enter");
    await page.keyboard.press("Enter");
    await until(page, "a new start", () => window.bubbleSort.running);
}

// --- Typing as at a console: line editing, copy and paste, small screens, screen readers ---

// Keys as a learner presses them: a string is typed, [KEY] pressed, [MODIFIER, KEY] pressed
// with the modifier held.
async function press(page, keys) {
    for (const key of keys) {
        if (typeof key === "string") {
            await page.keyboard.type(key);
        } else if (key.length === 1) {
            await page.keyboard.press(key[0]);
        } else {
            for (const modifier of key.slice(0, -1))
                await page.keyboard.down(modifier);
            await page.keyboard.press(key[key.length - 1]);
            for (const modifier of key.slice(0, -1).reverse())
                await page.keyboard.up(modifier);
        }
    }
}

// The terminal's lines, a line wrapped onto the rows below taken as one.
const wrappedLines = (page) => page.evaluate(() => {
    const buffer = window.bubbleSortTerminal.buffer.active;
    const lines = [];
    for (let y = 0; y < buffer.length; y++) {
        const line = buffer.getLine(y);
        const text = line.translateToString(true);
        if (line.isWrapped && lines.length)
            lines[lines.length - 1] = lines[lines.length - 1].padEnd(
                window.bubbleSortTerminal.cols) + text;
        else
            lines.push(text);
    }
    return lines;
});

const ASKED = "inserisci l'array di caratteri : ";
const RESULT = "Array di caratteri riordinato = : ";

// Waits until check(lines) holds for the terminal's lines, which xterm.js shows a little after
// the program writes them; else fails with what describe(lines) says.
async function linesShow(page, check, describe) {
    const until = Date.now() + TIMEOUT;
    for (;;) {
        const lines = await wrappedLines(page);
        if (check(lines))
            return;
        if (Date.now() > until)
            throw new Failure(`${describe(lines)}:\n${await screen(page)}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

// The prompt's line shows the word typed, as Enter will hand it over.
async function promptShows(page, word, step) {
    const last = (lines) => {
        const asked = lines.filter((line) => line.includes(ASKED));
        const line = asked[asked.length - 1] || "";
        return line.slice(line.indexOf(ASKED) + ASKED.length);
    };
    await linesShow(page, (lines) => last(lines) === word, (lines) =>
        `${step}: the prompt's line shows ${JSON.stringify(last(lines))}, not ${JSON.stringify(word)}`);
}

async function resultShown(page, sorted, step) {
    await writtenEndsWith(page, "<s / n> ");
    const text = await writtenText(page);
    if (!text.includes(`${RESULT}${sorted}\n`))
        throw new Failure(`${step}: the program did not sort ${sorted}:\n${await screen(page)}`);
    await linesShow(page, (lines) => lines.some((line) => line.includes(RESULT + sorted)),
                    () => `${step}: ${sorted} is not on the screen`);
}

// What a learner does at the first prompt, what the prompt's line shows before Enter, and the
// sorted word that the program answers.
const TYPED_AS_A_LEARNER = [
    ["Left three times, then e", ["Zbra", ["ArrowLeft"], ["ArrowLeft"], ["ArrowLeft"], "e"],
     "Zebra", "aberz"],
    ["Home, then Z", ["ebra", ["Home"], "Z"], "Zebra", "aberz"],
    ["End after Home", ["Zebr", ["Home"], ["End"], "a"], "Zebra", "aberz"],
    ["Up with no earlier line", [["ArrowUp"], "Zebra"], "Zebra", "aberz"],
    ["Esc, then casa", [["Escape"], "casa"], "casa", "aacs"],
    ["Esc after a word", ["Zebar", ["Escape"], "Zebra"], "Zebra", "aberz"],
    ["Ctrl-U after a word", ["Zebar", ["Control", "u"], "Zebra"], "Zebra", "aberz"],
    ["Tab, Backspace, then c", ["ab", ["Tab"], ["Backspace"], "c"], "abc", "abc"],
    ["Delete under the cursor", ["Zebxra", ["ArrowLeft"], ["ArrowLeft"], ["ArrowLeft"],
                                 ["Delete"]], "Zebra", "aberz"],
    ["Backspace inside the word", ["Zebxra", ["ArrowLeft"], ["ArrowLeft"], ["Backspace"]],
     "Zebra", "aberz"],
    ["F1 and Page Up", ["Zeb", ["F1"], ["PageUp"], ["Insert"], "ra"], "Zebra", "aberz"],
    ["Right past the end", ["Zebr", ["ArrowRight"], ["ArrowLeft"], ["ArrowRight"], "a"],
     "Zebra", "aberz"],
];

async function typedAsALearner(page, url) {
    const faults = [];
    for (const [name, keys, word, sorted] of TYPED_AS_A_LEARNER) {
        try {
            await start(page, url);
            await press(page, keys);
            await promptShows(page, word, name);
            await press(page, [["Enter"]]);
            await resultShown(page, sorted, name);
            expectScreen(await screen(page), TITLE_SCREEN, `${name}: the title`, true);
            console.log(`  ok ${name}`);
        } catch (error) {
            faults.push(`${name}: ${error.message}`);
        }
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

// Up recalls the lines of this run: after "Zebra" and "s", twice Up is "Zebra" again.
async function upRecalls(page, url) {
    await start(page, url);
    await press(page, ["Zebra", ["Enter"]]);
    await resultShown(page, "aberz", "the first cycle");
    await press(page, ["s", ["Enter"]]);
    await writtenEndsWith(page, PROMPT);
    await press(page, [["ArrowUp"]]);
    await promptShows(page, "s", "Up once");
    await press(page, [["ArrowUp"]]);
    await promptShows(page, "Zebra", "Up twice");
    await press(page, [["ArrowDown"], ["ArrowUp"], ["Enter"]]);
    await resultShown(page, "aberz", "the second cycle");
}

// A control key is shown as ^A, so that its refusal has a reason on the screen.
async function controlShown(page, url) {
    await start(page, url);
    await press(page, ["Zeb", ["Control", "a"], "ra"]);
    await promptShows(page, "Zeb^Ara", "Ctrl-A");
    await press(page, [["Enter"]]);
    await writtenEndsWith(page, "Riprova.\n\n\n\tinserisci l'array di caratteri : ");
    await linesShow(page, (lines) => lines.some((line) => line.includes("caratteri non validi")),
                    () => "the refusal is not on the screen");
    expectScreen(await screen(page), ["Zeb^Ara", "caratteri non validi"], "the refusal");
    if (!(await writtenText(page)).includes("non validi"))
        throw new Failure("Ctrl-A was not refused");
}

// The clipboard, as the page's script sees it: Chromium lets the test grant it; Firefox keeps it
// for the learner's own copy and paste, which the cases use in every browser.
const clipboard = {
    grant: (page) => page.browserContext().overridePermissions(new URL(page.url()).origin,
        ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]),
    write: (page, text) => page.evaluate((t) => navigator.clipboard.writeText(t), text),
    read: (page) => page.evaluate(() => navigator.clipboard.readText()),
};

// Selects the last text on the screen that holds text, as a learner's mouse does.
async function selectOnScreen(page, text) {
    await linesShow(page, (lines) => lines.some((line) => line.includes(text)),
                    () => `${JSON.stringify(text)} is not on the screen`);
    await page.evaluate((t) => {
        const term = window.bubbleSortTerminal;
        const buffer = term.buffer.active;
        for (let y = buffer.length - 1; y >= 0; y--) {
            const at = buffer.getLine(y).translateToString(true).lastIndexOf(t);
            if (at >= 0) {
                term.select(at, y, t.length);
                return;
            }
        }
    }, text);
    await page.focus(".xterm-helper-textarea");
}

// Ctrl+V and Ctrl+Shift+V paste what a copy put in the clipboard, and in Chromium what the
// clipboard holds from elsewhere.
async function ctrlVPastes(page, url) {
    await start(page, url);
    await press(page, ["Zebra"]);
    await selectOnScreen(page, "Zebra");
    await press(page, [["Control", "c"], ["Escape"], ["Control", "v"]]);
    await promptShows(page, "Zebra", "Ctrl+V");
    await press(page, [["Enter"]]);
    await resultShown(page, "aberz", "Ctrl+V");
    await press(page, ["s", ["Enter"]]);
    await writtenEndsWith(page, PROMPT);
    await press(page, [["Control", "Shift", "V"]]);
    await promptShows(page, "Zebra", "Ctrl+Shift+V");
    await press(page, [["Escape"], ["Shift", "Insert"]]);
    await promptShows(page, "Zebra", "Shift+Insert");
    await press(page, [["Escape"]]);
    if (browserName === "chromium") {
        // The paste of the right button's menu reaches the terminal as a paste event; Firefox
        // gives a script's paste event no data.
        await page.evaluate(() => {
            const data = new DataTransfer();
            data.setData("text/plain", "Zebra");
            document.querySelector(".xterm-helper-textarea").dispatchEvent(new ClipboardEvent(
                "paste", { clipboardData: data, bubbles: true, cancelable: true }));
        });
        await promptShows(page, "Zebra", "the menu's paste");
        await press(page, [["Escape"]]);
        await clipboard.grant(page);
        await clipboard.write(page, "banana");
        await page.focus(".xterm-helper-textarea");
        await press(page, [["Control", "v"]]);
        await promptShows(page, "banana", "Ctrl+V of the clipboard");
    }
    await press(page, [["Enter"]]);
    if (browserName === "chromium")
        await resultShown(page, "aaabnn", "banana pasted");
}

// Ctrl-C ends the program, as at a terminal: ^C, the end notice, and nothing more to type.
async function ctrlCEnds(page, url) {
    await start(page, url);
    await press(page, ["Zeb", ["Control", "c"]]);
    await until(page, "the end", () => !window.bubbleSort.running);
    if (await page.$eval("#ended", (ended) => ended.hidden))
        throw new Failure("the page does not say that the program has ended");
    await promptShows(page, "Zeb^C", "Ctrl-C");
    const before = await writtenText(page);
    await type(page, "Zebra\r");
    await new Promise((resolve) => setTimeout(resolve, 200));
    if ((await writtenText(page)) !== before || (await screen(page)).includes("Zebra"))
        throw new Failure("the program went on after Ctrl-C");
}

// With the result selected, Ctrl-C copies it and the program goes on; Ctrl+V gives it back.
async function ctrlCCopies(page, url) {
    await start(page, url);
    await press(page, ["Zebra", ["Enter"]]);
    await resultShown(page, "aberz", "the result");
    await selectOnScreen(page, "aberz");
    await press(page, [["Control", "c"]]);
    if (browserName === "chromium") {
        await clipboard.grant(page);
        const copied = await clipboard.read(page);
        if (copied !== "aberz")
            throw new Failure(`Ctrl-C copied ${JSON.stringify(copied)}`);
    }
    if (!await page.evaluate(() => window.bubbleSort.running))
        throw new Failure("Ctrl-C with a selection ended the program");
    await page.focus(".xterm-helper-textarea");
    await press(page, [["Control", "v"]]);
    await linesShow(page, (lines) => lines.some((line) => line.endsWith("<s / n> aberz")),
                    () => "Ctrl+V after the copy did not give aberz");
    await press(page, [["Escape"], "n", ["Enter"]]);
    await writtenEndsWith(page, KEY_REQUEST);
}

// "n", Enter and a key in one paste: the key typed ahead ends the key wait.
async function keyTypedAhead(page, url) {
    await start(page, url);
    await type(page, "Zebra\r");
    await writtenEndsWith(page, "<s / n> ");
    await type(page, "n\rk");
    await until(page, "the end", () => !window.bubbleSort.running);
    await writtenEndsWith(page, KEY_REQUEST + "\n");
}

// On a phone's screen and in a window of 320 CSS pixels, 400% zoom of 1280: nothing scrolls
// sideways, and the whole result is on the screen, wrapped as on a narrow terminal.
// The phone's pixel ratio is left at 1: emulated, a larger one is not in the device pixel sizes
// that the canvas renderer observes, and the screenshot would show glyphs drawn too large. The
// high-density screens have a case of their own, with browsers started at true ratios.
const SCREENS = [
    ["phone", { width: 393, height: 851, deviceScaleFactor: 1, isMobile: true, hasTouch: true }],
    ["narrow", { width: 320, height: 600 }],
];

async function smallScreens(page, url) {
    for (const [name, viewport] of SCREENS) {
        await page.setViewport(viewport);
        await start(page, url);
        const columns = await page.evaluate(() => window.bubbleSortTerminal.cols);
        await press(page, ["Zebra", ["Enter"]]);
        await resultShown(page, "aberz", name);
        await linesShow(page, (lines) => lines.some((line) => line.endsWith(ASKED + "Zebra")),
                        () => `${name}: the word is not on the prompt's line`);
        const wide = await page.evaluate(() => [document.documentElement.scrollWidth,
                                                 window.innerWidth]);
        if (wide[0] > wide[1])
            throw new Failure(`${name}: the page is ${wide[0]} px wide in ${wide[1]}`);
        const box = await page.$eval(".xterm-screen", (element) => {
            const rect = element.getBoundingClientRect();
            return [rect.right, rect.bottom];
        });
        if (box[0] > viewport.width || box[1] > viewport.height)
            throw new Failure(`${name}: the terminal reaches ${box} out of ${viewport.width}x${viewport.height}`);
        await page.screenshot({ path: path.join(webDirectory, "..",
                                                `web-${name}-${browserName}.png`) });
        // A tap on the terminal gives it the keyboard, and so brings up the on-screen one.
        // Over WebDriver BiDi Firefox has no touch, so there it is a click.
        await page.evaluate(() => document.activeElement.blur());
        if (viewport.hasTouch && browserName === "chromium")
            await page.touchscreen.tap(viewport.width / 2, viewport.height / 2);
        else
            await page.mouse.click(viewport.width / 2, viewport.height / 2);
        await until(page, "the keyboard on the terminal", () =>
            document.activeElement === document.querySelector(".xterm-helper-textarea"));
        console.log(`  ok ${name}: ${viewport.width}x${viewport.height}, ${columns} columns`);
    }
}

// On high-density screens, a phone's at 2, 2.75 and 3 and a laptop's at 1.5, each canvas has a
// pixel for each of the screen's under it, and the text is drawn where xterm.js's rows have it:
// of its normal size, within the terminal's columns, and nothing cut.
const DENSE_SCREENS = [
    ["a phone at 2", 2, { width: 393, height: 851, isMobile: true }],
    ["a phone at 2.75", 2.75, { width: 393, height: 851, isMobile: true }],
    ["a phone at 3", 3, { width: 393, height: 851, isMobile: true }],
    ["a laptop at 1.5", 1.5, { width: 1280, height: 800, isMobile: false }],
];

// What the terminal shows, as the page's pixels should: its box, its cell, and on each row the
// columns from the first character to the last, the cursor's among them.
const drawnRows = (page) => page.evaluate(() => {
    const term = window.bubbleSortTerminal;
    const buffer = term.buffer.active;
    const box = document.querySelector(".xterm-screen").getBoundingClientRect();
    const rows = [];
    for (let y = 0; y < term.rows; y++) {
        const text = buffer.getLine(buffer.viewportY + y).translateToString(false);
        let first = text.search(/\S/);
        let last = text.length - 1 - text.split("").reverse().join("").search(/\S/);
        if (first < 0)
            [first, last] = [Infinity, -Infinity];
        if (buffer.baseY + buffer.cursorY === buffer.viewportY + y)
            [first, last] = [Math.min(first, buffer.cursorX), Math.max(last, buffer.cursorX)];
        rows.push([first, last]);
    }
    return {
        ratio: window.devicePixelRatio, width: window.innerWidth, right: box.right,
        box: [box.left, box.top, box.width / term.cols, box.height / term.rows],
        rows,
        canvases: Array.from(document.querySelectorAll(".xterm-screen canvas"), (canvas) => {
            const rect = canvas.getBoundingClientRect();
            return [canvas.width, canvas.height, rect.width, rect.height];
        }),
    };
});

// The lit pixels of a screenshot that lie outside the text that the rows hold, a column's
// width and a pixel's height of slack around it.
function strayPixels(image, shown) {
    const { pixels, channels, width, height } = image;
    const scale = width / shown.width;
    const [left, top, cellWidth, cellHeight] = shown.box;
    const holds = (x, y) => {
        const row = shown.rows[Math.floor((y / scale - top) / cellHeight)];
        const column = Math.floor((x / scale - left) / cellWidth);
        return row !== undefined && x / scale >= left && column >= row[0] - 1 &&
            column <= row[1] + 1;
    };
    let lit = 0;
    const stray = [];
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const at = (y * width + x) * channels;
            if (Math.max(pixels[at], pixels[at + 1], pixels[at + 2]) < 96)
                continue;
            lit++;
            if (!holds(x, y) && !holds(x, y - 1) && !holds(x, y + 1))
                stray.push([x, y]);
        }
    }
    return { lit, stray };
}

async function highDensityScreens(page, url, context) {
    const faults = [];
    for (const [name, ratio, viewport] of DENSE_SCREENS) {
        const dense = await launch(ratio);
        try {
            const densePage = await dense.browser.newPage();
            await context.watch(densePage);
            // The window's size alone: puppeteer's setViewport would set a ratio of its own.
            if (browserName === "chromium")
                await (await densePage.createCDPSession()).send(
                    "Emulation.setDeviceMetricsOverride", { width: viewport.width,
                        height: viewport.height, deviceScaleFactor: 0, mobile: viewport.isMobile });
            else
                await densePage.setViewport({ width: viewport.width, height: viewport.height });
            await start(densePage, url);
            await press(densePage, ["Zebra", ["Enter"]]);
            await resultShown(densePage, "aberz", name);
            await densePage.evaluate(() => new Promise((drawn) =>
                requestAnimationFrame(() => requestAnimationFrame(drawn))));
            const shown = await drawnRows(densePage);
            // Firefox makes a ratio of a whole number of its units: 2.75 is 60/22.
            if (Math.abs(shown.ratio - ratio) > 0.05)
                throw new Failure(`the page's pixel ratio is ${shown.ratio}`);
            if (shown.right > shown.width)
                throw new Failure(`the terminal reaches ${shown.right} of ${shown.width} CSS pixels`);
            const blurred = shown.canvases.filter(([width, height, cssWidth, cssHeight]) =>
                Math.abs(width - cssWidth * shown.ratio) > 1 ||
                Math.abs(height - cssHeight * shown.ratio) > 1);
            if (blurred.length)
                throw new Failure(`canvases of ${blurred.map(([w, h, cw, ch]) =>
                    `${w}x${h} for ${cw}x${ch} CSS pixels`).join(", ")}`);
            const file = path.join(webDirectory, "..", `web-dense-${ratio}-${browserName}.png`);
            const png = Buffer.from(await densePage.screenshot());
            fs.writeFileSync(file, png);
            const { lit, stray } = strayPixels(decodePng(png), shown);
            if (lit < 500 || stray.length)
                throw new Failure(`${lit} lit pixels, ${stray.length} outside the rows' text, ` +
                                  `the first at ${stray[0]} (${file})`);
            const refused = await densePage.evaluate(() => window.bubbleSortTap.refused);
            if (refused.length)
                throw new Failure(`the policy refused: ${refused.join("; ")}`);
            console.log(`  ok ${name}: ${shown.canvases[0].slice(0, 2).join("x")} pixels ` +
                        `for ${shown.canvases[0].slice(2).join("x")}, ${lit} lit`);
        } catch (error) {
            faults.push(`${name}: ${error.message}`);
        } finally {
            await dense.browser.close();
            fs.rmSync(dense.profile, { recursive: true, force: true });
        }
    }
    if (faults.length)
        throw new Failure(faults.join("\n"));
}

// Turned from a phone's portrait to its landscape and back, the terminal fits again, and the
// line being typed is shown whole at the new width.
async function refitOnRotation(page, url) {
    await page.setViewport({ width: 393, height: 851 });
    await start(page, url);
    const narrow = await page.evaluate(() => window.bubbleSortTerminal.cols);
    await press(page, ["Zebr"]);
    await page.setViewport({ width: 851, height: 393 });
    await until(page, "a refit", (columns) => window.bubbleSortTerminal.cols > columns, narrow);
    await press(page, ["a"]);
    await promptShows(page, "Zebra", "landscape");
    await page.setViewport({ width: 393, height: 851 });
    await until(page, "a refit", (columns) => window.bubbleSortTerminal.cols === columns, narrow);
    await press(page, [["Home"], "x", ["ArrowLeft"], ["Delete"], ["End"]]);
    await promptShows(page, "Zebra", "portrait again");
    await press(page, [["Enter"]]);
    await resultShown(page, "aberz", "after the rotations");
    expectScreen(await screen(page), TITLE_SCREEN.slice(-1), "the prompt after the rotations");
    // At the closing screen, the key request is written again whole, once.
    await press(page, ["n", ["Enter"]]);
    await writtenEndsWith(page, KEY_REQUEST);
    await page.setViewport({ width: 851, height: 393 });
    await until(page, "a refit", (columns) => window.bubbleSortTerminal.cols > columns, narrow);
    await linesShow(page, (lines) => lines.filter((line) => line.includes(KEY_REQUEST.trim()))
        .length === 1 && lines.some((line) => line.trimEnd().endsWith(KEY_REQUEST.trim())),
                    (lines) => "the key request is not on the screen once, whole: " +
                        JSON.stringify(lines.filter((line) => line.includes("Premere"))));
    await press(page, ["k"]);
    await until(page, "the end", () => !window.bubbleSort.running);
}

// A screen reader reads the terminal in Italian, the result among its rows, and is told when
// the program has ended.
async function screenReader(page, url) {
    await start(page, url);
    await press(page, ["Zebra", ["Enter"]]);
    await resultShown(page, "aberz", "the result");
    await until(page, "the rows for a screen reader", () => document.querySelector(
        ".xterm-accessibility-tree").textContent.includes("aberz"));
    // Over WebDriver BiDi there is no snapshot of the tree; the rows it is made of are there.
    if (browserName === "chromium") {
        const tree = JSON.stringify(await page.accessibility.snapshot({ interestingOnly: false }));
        if (!tree.includes("aberz"))
            throw new Failure(`the accessibility tree has no aberz: ${tree.slice(0, 600)}`);
    }
    const label = await page.$eval(".xterm-helper-textarea",
                                   (input) => input.getAttribute("aria-label"));
    if (!/Terminale/.test(label))
        throw new Failure(`the terminal's input is labelled ${JSON.stringify(label)}`);
    await press(page, ["n", ["Enter"], "k"]);
    await until(page, "the end", () => !window.bubbleSort.running);
    const notice = await page.$eval("#ended", (ended) => [ended.getAttribute("role"),
                                                          ended.innerText]);
    if (notice[0] !== "status" || !notice[1].includes("terminato"))
        throw new Failure(`the end notice is ${JSON.stringify(notice)}`);
}

// An input method composes è, and Android's keyboard sends key code 229 with the text in the
// input event: both reach the program.
async function composedInput(page, url) {
    await start(page, url);
    await page.evaluate(() => {
        const input = document.querySelector(".xterm-helper-textarea");
        input.focus();
        input.dispatchEvent(new CompositionEvent("compositionstart", { data: "" }));
        input.dispatchEvent(new CompositionEvent("compositionupdate", { data: "e" }));
        input.value = "è";
        input.dispatchEvent(new CompositionEvent("compositionupdate", { data: "è" }));
        input.dispatchEvent(new CompositionEvent("compositionend", { data: "è" }));
    });
    await until(page, "the composed è", () =>
        window.bubbleSortTerminal.buffer.active.getLine(
            window.bubbleSortTerminal.buffer.active.cursorY +
            window.bubbleSortTerminal.buffer.active.baseY).translateToString(true).endsWith("è"));
    await press(page, [["Backspace"]]);
    for (const letter of "Zebra") {
        await page.evaluate((l) => {
            const input = document.querySelector(".xterm-helper-textarea");
            const down = new KeyboardEvent("keydown", { key: "Unidentified", bubbles: true });
            Object.defineProperty(down, "keyCode", { get: () => 229 });
            input.dispatchEvent(down);
            input.value += l;
            // As a browser's own, the input event is composed; xterm.js then takes the letter
            // from the text area's change, as on Android.
            input.dispatchEvent(new InputEvent("input", { data: l, inputType: "insertText",
                                                          bubbles: true, composed: true }));
            const up = new KeyboardEvent("keyup", { key: "Unidentified", bubbles: true });
            Object.defineProperty(up, "keyCode", { get: () => 229 });
            input.dispatchEvent(up);
        }, letter);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await promptShows(page, "Zebra", "key code 229");
    await press(page, [["Enter"]]);
    await resultShown(page, "aberz", "key code 229");
}

const CASES = [
    ["session_as_a_learner_plays_it", session],
    ["piped_sessions_typed", tableOfSessions],
    ["backspace_and_ctrl_d", lineEditing],
    ["paste_and_a_letter_of_utf8", pastedWord],
    ["from_disk_the_folder", fromDisk(path.join(webDirectory, "index.html"))],
    ["from_disk_the_single_file", singleFile],
    ["offline_after_the_first_load", offline],
    ["strict_host_text_visible", strictHost],
    ["failures_told_in_italian", failuresTold],
    ["loading_notice_until_the_first_screen", loadingNotice],
    ["held_enter_does_not_start_again", heldEnter],
    ["typed_as_a_learner", typedAsALearner],
    ["up_recalls_a_line", upRecalls],
    ["control_key_shown", controlShown],
    ["ctrl_v_pastes", ctrlVPastes],
    ["ctrl_c_ends", ctrlCEnds],
    ["ctrl_c_with_a_selection_copies", ctrlCCopies],
    ["key_typed_ahead_ends_the_wait", keyTypedAhead],
    ["small_screens", smallScreens],
    ["high_density_screens", highDensityScreens],
    ["refit_on_rotation", refitOnRotation],
    ["screen_reader", screenReader],
    ["composed_input", composedInput],
];

// What the harness puts in every page before its scripts run: the tap that sees what the program
// writes, and a record of anything that the page's policy refused.
function preload() {
    const runs = [];
    window.bubbleSortTap = {
        start: () => runs.push([]),
        write: (bytes) => runs[runs.length - 1].push(bytes),
        // Every byte that the program wrote since it last started, as one array.
        written: () => {
            const run = runs.length ? runs[runs.length - 1] : [];
            const all = new Uint8Array(run.reduce((sum, bytes) => sum + bytes.length, 0));
            let at = 0;
            for (const bytes of run) {
                all.set(bytes, at);
                at += bytes.length;
            }
            return all;
        },
        refused: [],
    };
    document.addEventListener("securitypolicyviolation", (event) =>
        window.bubbleSortTap.refused.push(`${event.violatedDirective} ${event.blockedURI}`));
}

// A browser whose screen has the given pixel ratio, as a high-density screen has it: Chromium's
// device scale factor and Firefox's pixels per CSS pixel. The ratio that puppeteer emulates is
// not that: both browsers then report it as devicePixelRatio but not in the device pixel sizes
// of an element, which the canvas renderer takes for its canvases.
async function launch(ratio = 1) {
    // At a ratio of its own the browser keeps its window's, which the case sizes.
    const window = ratio === 1 ? {} : { defaultViewport: null };
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), `bubble-sort-${browserName}-`));
    if (browserName === "chromium") {
        const browser = await puppeteer.launch({
            executablePath: "/usr/bin/chromium", headless: true, userDataDir: profile, ...window,
            args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", `--force-device-scale-factor=${ratio}`],
        });
        return { browser, profile };
    }
    // Firefox over WebDriver BiDi; nothing but 127.0.0.1 and file:// is reachable from it.
    const browser = await puppeteer.launch({
        browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true,
        userDataDir: profile, ...window,
        extraPrefsFirefox: {
            "network.proxy.type": 1, "network.proxy.http": "127.0.0.1", "network.proxy.http_port": 9,
            "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": 9,
            "network.proxy.no_proxies_on": "127.0.0.1",
            "layout.css.devPixelsPerPx": String(ratio),
        },
    });
    return { browser, profile };
}

async function runCase(browser, name, run, url) {
    const page = await browser.newPage();
    const errors = [];
    const context = { browser: browserName, requests: [], servers: [], allowed: [] };
    context.allow = (pattern) => context.allowed.push(pattern);
    context.serve = async (options) => {
        const host = await serve(webDirectory, options);
        context.servers.push(host);
        return host;
    };
    const report = (text) => {
        // xterm.js's own note that one of its idle tasks (drawing glyphs ahead, freeing the
        // rows of a shrunken buffer) ran past its time, which two busy cores bring about.
        if (/^console warn: task queue exceeded allotted deadline by \d+ms$/.test(text))
            return;
        if (!context.allowed.some((pattern) => pattern.test(text)))
            errors.push(text);
    };
    // A page of the case, in this browser or another, is watched for the same faults.
    context.watch = async (watched) => {
        await watched.evaluateOnNewDocument(preload);
        watched.on("pageerror", (error) => report(String(error)));
        watched.on("console", (message) => {
            if (message.type() === "error" || message.type() === "warn" ||
                message.type() === "warning")
                report(`console ${message.type()}: ${message.text()}`);
        });
        watched.on("request", (request) => context.requests.push(request.url()));
        watched.on("response", (response) => {
            if (response.status() >= 400)
                report(`${response.status()} for ${response.url()}`);
        });
    };
    await context.watch(page);
    try {
        await run(page, url, context);
        // A case may play on pages of its own only, leaving this one blank.
        const refused = await page.evaluate(() =>
            window.bubbleSortTap ? window.bubbleSortTap.refused : []);
        if (refused.length)
            errors.push(`the policy refused: ${refused.join("; ")}`);
        if (errors.length)
            throw new Failure(`errors on the page: ${errors.join("; ")}`);
        console.log(`ok   ${name}`);
        return true;
    } catch (error) {
        console.log(`FAIL ${name}\n  ${String(error.message).replace(/\n/g, "\n  ")}`);
        return false;
    } finally {
        await page.close();
        for (const host of context.servers)
            await host.close();
    }
}

async function main() {
    // A case that fails leaves the browser's work behind it; the next case starts anew.
    process.on("unhandledRejection", (error) => console.log(`  (after a case: ${error.message})`));
    const server = await serve(webDirectory);
    const { browser, profile } = await launch();
    console.log(`${browserName} ${await browser.version()}`);
    const cases = CASES.filter(([name]) => !onlyCases.length || onlyCases.includes(name));
    let failed = 0;
    for (const [name, run] of cases) {
        if (!await runCase(browser, name, run, server.url))
            failed++;
    }
    await browser.close();
    await server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    console.log(`${cases.length - failed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
}

main();
