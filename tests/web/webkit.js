// WebKit for the page's browser tests: WebKitGTK's MiniBrowser driven by WebKitWebDriver over
// classic WebDriver, behind the part of puppeteer's Browser and Page that the cases use, so that
// they play in it unchanged. Classic WebDriver runs no script before the page's own and reports
// no console, errors or requests: the page's copy that the harness serves to WebKit carries a tap
// of its own (watch, below) that records them, and each call hands them over.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const net = require("net");

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// WebDriver's code points for puppeteer's key names.
const KEYS = {
    Enter: "\uE007", Tab: "\uE004", Escape: "\uE00C", Backspace: "\uE003", Delete: "\uE017",
    Home: "\uE011", End: "\uE010", ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014",
    ArrowDown: "\uE015", Insert: "\uE016", F1: "\uE031", Shift: "\uE008", Control: "\uE009",
    Alt: "\uE00A",
};

// Run in the page before its own scripts: what puppeteer's events tell of Chromium and Firefox,
// kept for the harness, which takes it with every call.
function watch() {
    const tap = window.bubbleSortTap;
    tap.events = [];
    const note = (type, text, level) => tap.events.push([type, text, level]);
    for (const level of ["error", "warn"]) {
        const original = console[level];
        console[level] = (...parts) => {
            note("console", parts.join(" "), level);
            original.apply(console, parts);
        };
    }
    addEventListener("error", (event) => note("pageerror", String(event.error || event.message)));
    addEventListener("unhandledrejection", (event) => note("pageerror", String(event.reason)));
    note("request", location.href);
    new PerformanceObserver((list) => list.getEntries().forEach((entry) =>
        note("request", entry.name))).observe({ type: "resource", buffered: true });
}

const freePort = () => new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
        const { port } = server.address();
        server.close(() => resolve(port));
    });
});

// One WebKitWebDriver; each page is a session of its own, a MiniBrowser of its own.
async function launchWebKit() {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"],
                         { stdio: ["ignore", "ignore", "inherit"] });
    const base = `http://127.0.0.1:${port}`;
    const send = async (method, address, body) => {
        const response = await fetch(base + address, {
            method, headers: { "Content-Type": "application/json" },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const { value } = await response.json();
        if (value && value.error)
            throw new Error(`WebDriver ${address.replace(/^\/session\/[^/]+/, "")}: ` +
                            `${value.error}: ${value.message}`);
        return value;
    };
    for (let tries = 0; ; tries++) {
        try {
            await send("GET", "/status");
            break;
        } catch (error) {
            if (tries > 100)
                throw error;
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
    }
    let version = null;
    const browser = {
        newPage: async () => {
            const session = await send("POST", "/session", { capabilities: { alwaysMatch: {
                pageLoadStrategy: "none",
                "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
            } } });
            version = `WebKitGTK ${session.capabilities.browserVersion}`;
            const page = newPage(send, `/session/${session.sessionId}`, browser);
            await page.setViewport({ width: 800, height: 600 });
            return page;
        },
        // A session tells it.
        version: async () => {
            if (!version)
                await (await browser.newPage()).close();
            return version;
        },
    };
    return {
        browser,
        close: async () => {
            driver.kill();
            await new Promise((resolve) => driver.once("exit", resolve));
        },
    };
}

// The script that WebDriver runs: the page's function with its arguments, a promise awaited,
// what the page's tap recorded handed over too. No eval: the page's policy allows none.
const script = (fn, prefix, top) => `const done = arguments[arguments.length - 1];
const args = [...arguments].slice(0, -1);
const tap = () => {
    const events = window.bubbleSortTap && window.bubbleSortTap.events
        ? window.bubbleSortTap.events.splice(0) : [];
    const frames = ${top} ? [...document.querySelectorAll("iframe")].map((f) => f.src) : [];
    return { events, frames, url: location.href, top: ${top} };
};
try {
    Promise.resolve((${fn})(${prefix}...args)).then(
        (value) => done({ value, ...tap() }),
        (error) => done({ error: String(error && error.stack || error), ...tap() }));
} catch (error) {
    done({ error: String(error && error.stack || error), ...tap() });
}`;

function newPage(send, session, browser) {
    const handlers = {};
    let frameSources = [];
    let address = "about:blank";
    let queue = Promise.resolve();
    // One command at a time, whoever asks: a frame's calls switch the session into the frame.
    const serial = (work) => {
        const run = queue.then(work);
        queue = run.catch(() => {});
        return run;
    };
    const emit = (type, value) => (handlers[type] || []).forEach((handler) => handler(value));
    // A frame's tap is handed over too, as puppeteer's page tells of its frames, when a call
    // of the case's is made in that frame.
    const handOver = (result) => {
        for (const [type, text, level] of result.events) {
            if (type === "request")
                emit("request", { url: () => text, abort: () => {} });
            else if (type === "pageerror")
                emit("pageerror", text);
            else
                emit("console", { type: () => level, text: () => text });
        }
        if (!result.top)
            return;
        if (result.frames.length || result.events.length || !frameSources.length)
            frameSources = result.frames;
        address = result.url;
    };
    // The session's frame: the page's own, or one of its frames.
    let current = null;
    const inFrame = async (frameIndex, work) => {
        if (frameIndex !== current) {
            await send("POST", `${session}/frame`, { id: null });
            current = null;
        }
        if (frameIndex !== null && frameIndex !== current) {
            const frames = await send("POST", `${session}/elements`, { using: "css selector",
                                                                       value: "iframe" });
            await send("POST", `${session}/frame`, { id: frames[frameIndex] });
            current = frameIndex;
        }
        return work();
    };
    // fn may be a function of the page's, or a script's text, as puppeteer takes them.
    const run = (frameIndex, fn, prefix, args) => serial(() => inFrame(frameIndex, async () => {
        const source = typeof fn === "function" ? fn.toString()
            : `() => { ${fn}\n}`;
        const result = await send("POST", `${session}/execute/async`,
                                  { script: script(source, prefix, frameIndex === null), args });
        handOver(result);
        if ("error" in result)
            throw new Error(`in the page: ${result.error}`);
        return result.value;
    }));
    // leaving: a navigation is under way, whose unload may cut a call short.
    const waitFor = async (frameIndex, fn, { timeout = 30000, polling = 20 } = {}, args,
                           leaving = false) => {
        const until = Date.now() + timeout;
        for (;;) {
            try {
                if (await run(frameIndex, fn, "", args))
                    return true;
            } catch (error) {
                if (!leaving || Date.now() > until)
                    throw error;
            }
            if (Date.now() > until)
                throw new Error(`waiting for ${fn.toString().slice(0, 80)} took over ` +
                                `${timeout} ms`);
            await new Promise((resolve) => setTimeout(resolve, polling));
        }
    };
    const element = (selector) => `(() => {
        const found = document.querySelector(${JSON.stringify(selector)});
        if (!found) throw new Error("no element " + ${JSON.stringify(selector)});
        return found; })(), `;
    const elements = (selector) => `[...document.querySelectorAll(${JSON.stringify(selector)})], `;
    const find = async (selector) => {
        const found = await send("POST", `${session}/elements`, { using: "css selector",
                                                                  value: selector });
        return found.length ? found[0] : null;
    };
    const frameOf = (frameIndex, src) => ({
        url: () => src,
        evaluate: (fn, ...args) => run(frameIndex, fn, "", args),
        waitForFunction: (fn, options, ...args) => waitFor(frameIndex, fn, options, args),
        $eval: (selector, fn, ...args) => run(frameIndex, fn, element(selector), args),
        $$eval: (selector, fn, ...args) => run(frameIndex, fn, elements(selector), args),
        click: (selector) => serial(() => inFrame(frameIndex, async () => {
            const found = await find(selector);
            if (!found)
                throw new Error(`no element ${selector}`);
            await send("POST", `${session}/element/${Object.values(found)[0]}/click`, {});
        })),
    });
    const actions = (list, frameIndex = null) => serial(() => inFrame(frameIndex, () =>
        send("POST", `${session}/actions`, { actions: list })));
    // WebKit hands keys to the document of the session's frame: the one that holds the focus.
    const keyActions = async (steps) => {
        const focused = await run(null, () => [...document.querySelectorAll("iframe")]
            .indexOf(document.activeElement), "", []);
        return actions([{ type: "key", id: "keyboard", actions: steps }],
                       focused < 0 ? null : focused);
    };
    const key = (name) => KEYS[name] || name;
    const shot = async (path, png) => {
        const bytes = Buffer.from(png, "base64");
        if (path)
            fs.writeFileSync(path, bytes);
        return bytes;
    };
    // WebKitGTK's screenshot is of the last frame it painted: the page's changes wait for the
    // next frames.
    const painted = () => run(null, () => new Promise((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 50)))), "", []);
    const main = frameOf(null, "");
    const page = {
        ...main,
        // What it runs is not on the page's own stack (harness.js, enter).
        scriptsOffThePageStack: true,
        url: () => address,
        browser: () => browser,
        on: (type, handler) => (handlers[type] = handlers[type] || []).push(handler),
        // Loaded as a learner's browser loads it: until the page's load event.
        goto: async (url) => {
            await serial(() => inFrame(null, async () => {}));
            await run(null, () => { document.harnessLeaving = true; }, "", []);
            await serial(() => send("POST", `${session}/url`, { url }));
            await waitFor(null, () => !document.harnessLeaving &&
                                      document.readyState === "complete",
                          { timeout: 30000, polling: 20 }, [], true);
        },
        frames: () => [main, ...frameSources.map((src, index) => frameOf(index, src))],
        $: async (selector) => {
            const found = await serial(() => find(selector));
            if (!found)
                return null;
            const boundingBox = () => run(null, (node) => {
                const rect = node.getBoundingClientRect();
                return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
            }, element(selector), []);
            return {
                // The window's pixels in the element's box: WebKitGTK's own screenshot of an
                // element comes out black, without its text.
                screenshot: async ({ path } = {}) => {
                    await run(null, (node) => node.scrollIntoView({ block: "nearest" }),
                              element(selector), []);
                    const box = await boundingBox();
                    await painted();
                    const png = Buffer.from(
                        await serial(() => send("GET", `${session}/screenshot`)), "base64");
                    return shot(path, require("./harness.js").cropPng(png, box).toString("base64"));
                },
                boundingBox,
            };
        },
        focus: (selector) => run(null, (node) => node.focus(), element(selector), []),
        select: (selector, value) => run(null, (node, v) => {
            node.value = v;
            node.dispatchEvent(new Event("input", { bubbles: true }));
            node.dispatchEvent(new Event("change", { bubbles: true }));
            return [node.value];
        }, element(selector), [value]),
        // The window; WebKitGTK shows no page of other pixel ratios than the screen's.
        screenshot: async ({ path } = {}) => {
            await painted();
            return shot(path, await serial(() => send("GET", `${session}/screenshot`)));
        },
        // puppeteer's default viewport, 800 by 600, is the window less MiniBrowser's own bars.
        setViewport: async ({ width, height, deviceScaleFactor = 1 }) => {
            if (deviceScaleFactor !== 1)
                throw new Error(`WebDriver sets no pixel ratio ${deviceScaleFactor}`);
            const rect = `${session}/window/rect`;
            await serial(() => send("POST", rect, { width, height }));
            const inner = await run(null, () => [innerWidth, innerHeight], "", []);
            await serial(() => send("POST", rect, { width: 2 * width - inner[0],
                                                    height: 2 * height - inner[1] }));
            const now = await run(null, () => [innerWidth, innerHeight], "", []);
            if (now[0] !== width || now[1] !== height)
                throw new Error(`MiniBrowser's window shows ${now.join("x")}, not ` +
                                `${width}x${height}`);
        },
        setRequestInterception: async () => {},
        keyboard: {
            type: (text) => keyActions([...text].flatMap((c) => [{ type: "keyDown", value: c },
                                                                 { type: "keyUp", value: c }])),
            down: (name) => keyActions([{ type: "keyDown", value: key(name) }]),
            up: (name) => keyActions([{ type: "keyUp", value: key(name) }]),
            press: (name) => keyActions([{ type: "keyDown", value: key(name) },
                                         { type: "keyUp", value: key(name) }]),
            // Text that comes with no key, as dictation and on-screen keyboards insert it.
            sendCharacter: (text) => run(null, (t) => document.execCommand("insertText", false, t),
                                         "", [text]),
        },
        mouse: {
            click: (x, y) => actions([{ type: "pointer", id: "mouse",
                                        parameters: { pointerType: "mouse" }, actions: [
                { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" },
                { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }]),
        },
        close: () => serial(() => send("DELETE", session)),
    };
    return page;
}

module.exports = { launchWebKit, watch };
