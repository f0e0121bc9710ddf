#!/usr/bin/env node
// Plays the page in headless Chromium, served from 127.0.0.1, as a learner would, and checks
// the screen that xterm.js shows and the bytes that the program wrote.
//
// Usage: web_test.js WEB_DIRECTORY TRANSCRIPTS_PY   (NODE_PATH: where npm put puppeteer-core)
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [webDirectory, transcripts] = process.argv.slice(2);
const CLEAR = "\x1b[H\x1b[2J";
const KEY_REQUEST = "Premere un tasto per continuare . . . ";
const TIMEOUT = 20000;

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
    shown = b"".join(b"\\x1b[H\\x1b[2J" if p is t.CLEAR else
                     b"Premere un tasto per continuare . . . \\n" if p is t.PAUSE else p
                     for p in pieces)
    cases.append([name, typed, list(shown)])
print(json.dumps(cases))`;
    const out = execFileSync("python3", ["-c", script, path.dirname(transcripts)],
                             { maxBuffer: 1 << 28 });
    return JSON.parse(out);
}

function serve(directory) {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                    ".wasm": "application/wasm" };
    const server = http.createServer((request, response) => {
        const name = path.join(directory, path.normalize(decodeURIComponent(
            new URL(request.url, "http://127.0.0.1").pathname)).replace(/^\/+$/, "/index.html"));
        fs.readFile(name.endsWith("/") ? name + "index.html" : name, (error, data) => {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            response.writeHead(200, { "Content-Type": types[path.extname(name)] || "text/plain" });
            response.end(data);
        });
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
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

const written = (page) => page.evaluate(() => Array.from(window.bubbleSort.written()));
const writtenText = async (page) => Buffer.from(await written(page)).toString("latin1");
const type = (page, data) => page.evaluate((d) => window.bubbleSortTerminal.input(d), data);

async function writtenEndsWith(page, text) {
    await until(page, JSON.stringify(text.slice(-40)), (t) => {
        const bytes = window.bubbleSort.written();
        const tail = new TextDecoder("latin1").decode(bytes.subarray(bytes.length - t.length));
        return tail === t;
    }, text);
}

async function start(page, url) {
    await page.goto(url);
    await until(page, "the page", () => window.bubbleSort && window.bubbleSortTerminal);
    await writtenEndsWith(page, PROMPT);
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
    await page.screenshot({ path: path.join(webDirectory, "..", "web-closing.png") });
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
                const bytes = window.bubbleSort.written();
                const tail = new TextDecoder("latin1").decode(
                    bytes.subarray(bytes.length - request.length));
                return tail === request || window.bubbleSort.reading();
            }, KEY_REQUEST);
            if ((await writtenText(page)).endsWith(KEY_REQUEST))
                break;
            await type(page, "\x04");
        }
        await writtenEndsWith(page, KEY_REQUEST);
        await type(page, "k");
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

const CASES = [
    ["session_as_a_learner_plays_it", session],
    ["piped_sessions_typed", tableOfSessions],
    ["backspace_and_ctrl_d", lineEditing],
    ["paste_and_a_letter_of_utf8", pastedWord],
];

async function main() {
    const server = await serve(webDirectory);
    const url = `http://127.0.0.1:${server.address().port}/`;
    const userData = fs.mkdtempSync(path.join(require("os").tmpdir(), "bubble-sort-chromium-"));
    const browser = await puppeteer.launch({
        executablePath: "/usr/bin/chromium", headless: true, userDataDir: userData,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    let failed = 0;
    for (const [name, run] of CASES) {
        const page = await browser.newPage();
        const errors = [];
        page.on("pageerror", (error) => errors.push(String(error)));
        try {
            await run(page, url);
            if (errors.length)
                throw new Failure(`errors on the page: ${errors.join("; ")}`);
            console.log(`ok   ${name}`);
        } catch (error) {
            failed++;
            console.log(`FAIL ${name}\n  ${String(error.message).replace(/\n/g, "\n  ")}`);
        }
        await page.close();
    }
    await browser.close();
    server.close();
    fs.rmSync(userData, { recursive: true, force: true });
    console.log(`${CASES.length - failed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
}

main();
