// What every case of the page's browser tests shares: the browsers (headless Chromium, Firefox
// over WebDriver BiDi, and WebKitGTK's MiniBrowser over classic WebDriver under Xvfb), a server on
// 127.0.0.1 with a strict Content-Security-Policy, the watch for errors and refused requests, and
// the ways to type, read and audit the page.
"use strict";

const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");
const { programTexts } = require("./texts.js");
const { launchWebKit, watch } = require("./webkit.js");

const TEXTS = programTexts();
const FAILED = "Impossibile avviare il programma";
const ENDED = "Il programma \u00e8 terminato.";
const LOADING = "Caricamento\u2026";
const TIMEOUT = 20000;
// What the page needs of a host, and no more: the README names it.
const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

class Failure extends Error {}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Serves a folder with the strict policy, or another. missing: a file answered with 404; held: a
// file whose answer waits until release() is called; altered: a file's contents given anew;
// charset: the charset that every text's Content-Type names; pages: extra pages by path, as a
// host's own.
function serve(directory, { missing = null, held = null, altered = {}, policy = POLICY,
                            charset = null, pages = {} } = {}) {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                    ".svg": "image/svg+xml", ".wasm": "application/wasm" };
    const requests = [];
    const failures = [];
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, "http://127.0.0.1");
        requests.push(url.pathname);
        if (url.pathname in pages) {
            response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
            response.end(pages[url.pathname]);
            return;
        }
        const file = url.pathname === "/" ? "index.html" : path.basename(url.pathname);
        fs.readFile(path.join(directory, file), async (error, data) => {
            if (error || file === missing) {
                failures.push(`404 for ${request.url}`);
                response.writeHead(404);
                response.end();
                return;
            }
            if (file === held)
                await released;
            let type = types[path.extname(file)] || "text/plain";
            if (charset && type.startsWith("text/"))
                type += `; charset=${charset}`;
            response.writeHead(200, { "Content-Type": type, "Content-Security-Policy": policy });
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
        failures,
        release,
        // The network is gone: nothing answers any more.
        close: () => new Promise((done) => {
            server.close(done);
            for (const socket of sockets)
                socket.destroy();
        }),
    })));
}

// Served with serve(), the program's module waits to start until the case calls
// window.letTheProgramGo(), as on a slow machine: the page is seen while it loads.
const HELD_PROGRAM = { altered: { "bubble-sort.js": (text) => `${text}
const instantiate = WebAssembly.instantiate;
const letGo = new Promise((resolve) => { window.letTheProgramGo = resolve; });
WebAssembly.instantiate = (...given) => letGo.then(() => instantiate.apply(WebAssembly, given));
` } };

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

// A browser of the given kind; prefs are Firefox's own settings for it, args Chromium's flags.
async function launch(browserName, { prefs = {}, args = [] } = {}) {
    if (browserName === "webkit") {
        if (Object.keys(prefs).length || args.length)
            throw new Failure("MiniBrowser over WebDriver takes no settings of its own");
        return launchWebKit();
    }
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), `bubble-sort-${browserName}-`));
    let browser;
    if (browserName === "chromium") {
        browser = await puppeteer.launch({
            executablePath: "/usr/bin/chromium", headless: true, userDataDir: profile,
            args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
                   "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", ...args],
        });
    } else {
        // Nothing but 127.0.0.1 and file:// is reachable from it.
        browser = await puppeteer.launch({
            browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true,
            userDataDir: profile,
            extraPrefsFirefox: {
                "network.proxy.type": 1, "network.proxy.http": "127.0.0.1",
                "network.proxy.http_port": 9, "network.proxy.ssl": "127.0.0.1",
                "network.proxy.ssl_port": 9, "network.proxy.no_proxies_on": "127.0.0.1",
                ...prefs,
            },
        });
    }
    return {
        browser,
        close: async () => {
            await browser.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

async function until(page, what, predicate, argument) {
    try {
        await page.waitForFunction(predicate, { timeout: TIMEOUT, polling: 20 }, argument);
    } catch (error) {
        throw new Failure(`waited for ${what}; the screen holds:\n${await screen(page)}`);
    }
}

// Until the panel shows the sort of WORD: it is drawn once the program waits, so until then it
// may still show the word before.
const panelOf = (page, word) => until(page, `the panel of ${word}`, (sorted) =>
    !document.getElementById("sort").hidden &&
    document.getElementById("sort-summary").textContent.startsWith(`\u00ab${sorted}\u00bb`),
                                      word.toLowerCase());

// A word typed and sent at the prompt, then its result and its panel awaited.
async function sortWord(page, word) {
    await page.focus("#line");
    await press(page, [word, ["Enter"]]);
    await writtenEndsWith(page, TEXTS.REPEAT_QUESTION);
    await panelOf(page, word);
}

// The screen as it reads: the program's text, and the field's on the prompt's line.
const screen = (page) => page.evaluate(() => {
    const output = document.getElementById("output");
    const field = document.getElementById("line");
    return output ? output.textContent + (field.hidden ? "" : field.value) : "(no page)";
});

const written = (page) => page.evaluate(() => Array.from(window.bubbleSortTap.written()));
const writtenText = async (page) => Buffer.from(await written(page)).toString("latin1");

async function writtenEndsWith(page, text) {
    await until(page, JSON.stringify(text.slice(-40)), (t) => {
        const bytes = window.bubbleSortTap.written();
        const tail = new TextDecoder("latin1").decode(bytes.subarray(bytes.length - t.length));
        return tail === t;
    }, text);
}

async function screenIs(page, expected, step) {
    const shown = await screen(page);
    if (shown !== expected)
        throw new Failure(`${step}: the screen holds\n${JSON.stringify(shown)}\nnot\n` +
                          JSON.stringify(expected));
}

const TITLE_SCREEN = TEXTS.TITLE + TEXTS.SUBTITLE + TEXTS.PROMPT;

async function start(page, url) {
    await page.goto(url);
    await until(page, "the page", () => window.bubbleSort && window.bubbleSortTap);
    await writtenEndsWith(page, TEXTS.PROMPT);
    if (!await page.$eval("#status", (status) => status.hidden))
        throw new Failure("the loading notice stays after the first screen");
}

// Types lines into the field as fast as a script can, each line break an Enter: what the program
// does not read at once waits in the page for its next read. What follows the last break stays
// in the field. All in one task of the page's: a script that WebKit's WebDriver runs is not on
// the page's stack, so WebKit would run the program's promises after each event, between lines.
// (Only there: Chromium throttles the timers of a page that has long been in the background.)
const enter = (page, text) => page.evaluate((t, inTask) => {
    const type = () => {
        const field = document.getElementById("line");
        const lines = t.split(/\r|\n/);
        lines.forEach((line, i) => {
            field.value = line;
            field.dispatchEvent(new Event("input", { bubbles: true }));
            if (i < lines.length - 1)
                field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true,
                                                                   cancelable: true }));
        });
    };
    if (!inTask)
        return type();
    return new Promise((resolve) => setTimeout(() => resolve(type()), 0));
}, text, Boolean(page.scriptsOffThePageStack));

// Keys as a learner presses them: a string is typed, [KEY] pressed, [MODIFIER, KEY] pressed
// with the modifier held.
async function press(page, keys) {
    for (const key of keys) {
        if (typeof key === "string") {
            await page.keyboard.type(key);
        } else {
            for (const modifier of key.slice(0, -1))
                await page.keyboard.down(modifier);
            await page.keyboard.press(key[key.length - 1]);
            for (const modifier of key.slice(0, -1).reverse())
                await page.keyboard.up(modifier);
        }
    }
}

const fieldValue = (page) => page.$eval("#line", (field) => field.value);

async function fieldHolds(page, text, step) {
    try {
        await page.waitForFunction((t) => document.getElementById("line").value === t,
                                   { timeout: 2000, polling: 20 }, text);
    } catch (error) {
        throw new Failure(`${step}: the field holds ${JSON.stringify(await fieldValue(page))}, ` +
                          `not ${JSON.stringify(text)}`);
    }
}

const running = (page) => page.evaluate(() => window.bubbleSort.running);

async function ended(page) {
    await until(page, "the end", () => !window.bubbleSort.running);
    if (await page.$eval("#ended", (notice) => notice.hidden))
        throw new Failure("the page does not say that the program has ended");
}

// axe-core's WCAG 2.2 A and AA rules, and its best practices, on the page as it is now.
const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
// rulesOff: rules that do not apply to the page as it is shown.
async function audit(page, state, rulesOff = []) {
    // Given as the browser's own script, which no policy of the page's refuses.
    if (!await page.evaluate(() => typeof window.axe === "object"))
        await page.evaluate(AXE);
    const result = await page.evaluate(async (off) => {
        const rules = Object.fromEntries(off.map((rule) => [rule, { enabled: false }]));
        const found = await window.axe.run(document, { resultTypes: ["violations"], rules });
        return found.violations.map((v) => `${v.id} (${v.impact}): ${v.help}: ` +
                                           v.nodes.map((n) => n.target.join(" ")).join(", "));
    }, rulesOff);
    if (result.length)
        throw new Failure(`axe at ${state}:\n${result.join("\n")}`);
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

// PNG's chunk checksum, CRC-32 (zlib.crc32 came with Node 20.15, after Debian 12's Node 18).
const CRC_TABLE = Array.from({ length: 256 }, (_, byte) => {
    let crc = byte;
    for (let bit = 0; bit < 8; bit++)
        crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
    return crc >>> 0;
});

function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes)
        crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
}

// The part of a PNG within a rectangle, as a PNG (RGB, no filter).
function cropPng(png, { x, y, width, height }) {
    const image = decodePng(png);
    const [left, top] = [Math.max(0, Math.round(x)), Math.max(0, Math.round(y))];
    const right = Math.min(image.width, Math.round(x + width));
    const bottom = Math.min(image.height, Math.round(y + height));
    const rows = [];
    for (let row = top; row < bottom; row++) {
        const line = Buffer.alloc(1 + (right - left) * 3);
        for (let column = left; column < right; column++) {
            const at = (row * image.width + column) * image.channels;
            image.pixels.copy(line, 1 + (column - left) * 3, at, at + 3);
        }
        rows.push(line);
    }
    const chunk = (name, data) => {
        const length = Buffer.alloc(4);
        length.writeUInt32BE(data.length);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(name, "latin1"), data])));
        return Buffer.concat([length, Buffer.from(name, "latin1"), data, crc]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(right - left, 0);
    header.writeUInt32BE(bottom - top, 4);
    header.set([8, 2, 0, 0, 0], 8);
    return Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), chunk("IHDR", header),
                          chunk("IDAT", zlib.deflateSync(Buffer.concat(rows))),
                          chunk("IEND", Buffer.alloc(0))]);
}

// The share of a screenshot's pixels of each colour, the commonest first: [[r,g,b], share].
function colours(png) {
    const { pixels, channels } = decodePng(png);
    const counts = new Map();
    for (let at = 0; at < pixels.length; at += channels) {
        const key = `${pixels[at]},${pixels[at + 1]},${pixels[at + 2]}`;
        counts.set(key, (counts.get(key) || 0) + 1);
    }
    const total = pixels.length / channels;
    return [...counts].sort((a, b) => b[1] - a[1])
        .map(([key, count]) => [key.split(",").map(Number), count / total]);
}

// What WebKit over classic WebDriver cannot do that a case needs: the cases not played there.
const WEBKIT_LIMITS = {
    screens_of_every_kind: "WebDriver sets no pixel ratio but the screen's, and MiniBrowser's " +
        "window is no narrower than 447 px: the phone, 320 px and zoom screens cannot be made",
    panel_layouts: "the phone and 320 px layouts need a pixel ratio and a window that WebDriver " +
        "cannot give MiniBrowser (see screens_of_every_kind)",
    forced_colours: "WebKit has no forced colours (Safari and WebKitGTK never match " +
        "forced-colors: active): the page's own colours show, and axe checks their contrast",
    print_shows_the_text: "WebKitWebDriver has no Print Page command",
    user_font_size: "neither MiniBrowser nor WebDriver sets the browser's font size",
    field_as_a_console: "WebKit's Tab from the page's one field wraps round to that field, " +
        "as MiniBrowser gives its bars no focus: the field holds what was typed, but keeps the " +
        "focus",
    no_focus_taken_when_embedded: "once WebDriver has been in the host's frame (to wait for " +
        "the prompt there), WebKitGTK's keys no longer reach the host's own field, though it " +
        "has the focus: a limit of the driving, seen and not explained; the page takes no focus",
    panel_reduced_motion: "WebKitGTK takes reduced motion from GTK's settings, which a " +
        "WebDriver session cannot change",
    large_mode_on_a_projector: "the zooms of 150 and 200 % need a pixel ratio, which WebDriver " +
        "does not set (see screens_of_every_kind)",
    phone_way_to_the_panel_and_back: "a phone's screen needs a pixel ratio and a window that " +
        "WebDriver cannot give MiniBrowser (see screens_of_every_kind)",
    light_and_dark_at_aa_contrast: "MiniBrowser over WebDriver takes no preference of colour " +
        "scheme: the page is seen in the one that GTK gives it, and axe checks its contrast",
    no_webassembly_told_in_italian: "MiniBrowser over WebDriver takes no setting that turns " +
        "WebAssembly off",
    no_javascript_told_in_italian: "MiniBrowser over WebDriver takes no setting that turns " +
        "JavaScript off",
    no_layout_shift: "no script runs before the page's own over classic WebDriver, and WebKit " +
        "reports no layout-shift entries",
};

// The page as the harness gives it to WebKit, in a folder of its own: the same files, with the
// tap run before the page's scripts, as its own script beside them (asked for with the release,
// as the page's are) and written into the single file. Beside the copy, as beside the build's
// page, the steps that the build recorded, which the panel's cases read.
function tappedCopy(webDirectory) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), "bubble-sort-webkit-"));
    const web = path.join(root, "web");
    fs.cpSync(webDirectory, web, { recursive: true });
    const steps = path.resolve(webDirectory, "..", "sort_steps.json");
    if (fs.existsSync(steps))
        fs.symlinkSync(steps, path.join(root, "sort_steps.json"));
    const tap = `(${preload})();\n(${watch})();\n`;
    fs.writeFileSync(path.join(web, "harness-tap.js"), tap);
    const index = fs.readFileSync(path.join(web, "index.html"), "utf8");
    const release = index.match(/\?v=[^"]+/)[0];
    fs.writeFileSync(path.join(web, "index.html"),
                     index.replace("<script",
                                   `<script src="harness-tap.js${release}"></script>\n<script`));
    const single = fs.readFileSync(path.join(webDirectory, "..", "bubble-sort.html"), "utf8");
    fs.writeFileSync(path.join(root, "bubble-sort.html"),
                     single.replace("<script", `<script>\n${tap}</script>\n<script`));
    return { root, web, single: path.join(root, "bubble-sort.html") };
}

// Plays the cases given, each on a page of its own with every error, warning, failed request or
// policy violation a failure, and prints one line for each.
async function runCases(browserName, webDirectory, cases, onlyCases) {
    // A case that fails leaves the browser's work behind it; the next case starts anew.
    process.on("unhandledRejection", (error) => console.log(`  (after a case: ${error.message})`));
    const copy = browserName === "webkit" ? tappedCopy(webDirectory) : null;
    const shown = copy ? { web: copy.web, single: copy.single }
                       : { web: webDirectory,
                           single: path.join(webDirectory, "..", "bubble-sort.html") };
    const server = await serve(shown.web);
    const main = await launch(browserName);
    console.log(`${browserName} ${await main.browser.version()}`);
    const chosen = cases.filter(([name]) => !onlyCases.length || onlyCases.includes(name));
    let failed = 0;
    let skipped = 0;
    for (const [name, run] of chosen) {
        if (browserName === "webkit" && name in WEBKIT_LIMITS) {
            console.log(`skip ${name}: ${WEBKIT_LIMITS[name]}`);
            skipped++;
        } else if (!await runCase(main.browser, browserName, webDirectory, shown, name, run,
                                  server)) {
            failed++;
        }
    }
    await main.close();
    await server.close();
    if (copy)
        fs.rmSync(copy.root, { recursive: true, force: true });
    console.log(`${chosen.length - failed - skipped} passed, ${failed} failed` +
                (skipped ? `, ${skipped} skipped` : ""));
    return failed === 0;
}

// webDirectory: the build's page, where the pictures go; shown: the page that the browser is given.
async function runCase(browser, browserName, webDirectory, shown, name, run, server) {
    const page = await browser.newPage();
    const errors = [];
    const context = {
        browser: browserName, browserHandle: browser, webDirectory: shown.web, requests: [],
        servers: [], allowed: [], closers: [], single: shown.single,
        picture: (file) => path.join(webDirectory, "..", `web-${file}-${browserName}.png`),
    };
    context.allow = (pattern) => context.allowed.push(pattern);
    context.serve = async (options) => {
        const host = await serve(shown.web, options);
        context.servers.push(host);
        return host;
    };
    // Another browser of the same kind, started with settings of its own; closed after the case.
    context.launch = async (options) => {
        const other = await launch(browserName, options);
        context.closers.push(other.close);
        return other.browser;
    };
    const report = (text) => {
        if (!context.allowed.some((pattern) => pattern.test(text)))
            errors.push(text);
    };
    // A page of the case, in this browser or another, is watched for the same faults. WebKit's
    // page carries its tap itself (tappedCopy), and its failed requests are the servers' own.
    context.watch = async (watched) => {
        if (browserName !== "webkit")
            await watched.evaluateOnNewDocument(preload);
        watched.on("pageerror", (error) => report(String(error)));
        watched.on("console", (message) => {
            if (["error", "warn", "warning"].includes(message.type()))
                report(`console ${message.type()}: ${message.text()}`);
        });
        watched.on("request", (request) => context.requests.push(request.url()));
        watched.on("response", (response) => {
            if (response.status() >= 400)
                report(`${response.status()} for ${response.url()}`);
        });
    };
    await context.watch(page);
    const failuresBefore = server.failures.length;
    try {
        await run(page, server.url, context);
        if (browserName === "webkit") {
            for (const host of [server, ...context.servers])
                host.failures.slice(host === server ? failuresBefore : 0).forEach(report);
        }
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
        console.log(`FAIL ${name}\n  ${String(error.stack || error.message).replace(/\n/g, "\n  ")}`);
        return false;
    } finally {
        await page.close().catch(() => {});
        for (const host of context.servers)
            await host.close();
        for (const close of context.closers)
            await close().catch(() => {});
    }
}

module.exports = {
    TEXTS, FAILED, ENDED, LOADING, POLICY, TITLE_SCREEN, Failure, pause, serve, HELD_PROGRAM, preload, launch,
    until, panelOf, sortWord, screen, written, writtenText, writtenEndsWith, screenIs, start, enter, press,
    fieldValue, fieldHolds, running, ended, audit, decodePng, cropPng, colours, runCases,
};
