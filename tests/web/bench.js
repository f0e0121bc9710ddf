#!/usr/bin/env node
// Measures built pages side by side and prints a table of each measure: the size of the folder
// and of the single file (as they are, and gzipped; the folder's every file, NOTICES.txt
// included, as a host serves it and the zip holds it, and each file's share), the time from a navigation to the program's first prompt in Chromium and
// in Firefox (served from 127.0.0.1, and the single file from file://), and Lighthouse's scores
// on its mobile profile, for the folder served and for the single file served. Too slow for
// every test run, it is a command of its own.
//
// Lighthouse's simulated throttling scales what it observed, so a busy machine lowers its
// performance score: each page is measured several times and every score printed.
//
// Usage: bench.js [--runs N] [--lighthouse-runs N] [--no-lighthouse] [--sizes] WEB_DIRECTORY...
//        (each WEB_DIRECTORY is a build's web/, its single file beside it as ../bubble-sort.html;
//         NODE_PATH: where npm put puppeteer-core and lighthouse; --sizes: the sizes alone,
//         which need neither a browser nor npm)
"use strict";

const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { execFile } = require("child_process");
const { pathToFileURL } = require("url");

const args = process.argv.slice(2);
let runs = 7;
let lighthouse = true;
let lighthouseRuns = 3;
let sizesOnly = false;
const directories = [];
for (let i = 0; i < args.length; i++) {
    if (args[i] === "--runs")
        runs = Number(args[++i]);
    else if (args[i] === "--lighthouse-runs")
        lighthouseRuns = Number(args[++i]);
    else if (args[i] === "--no-lighthouse")
        lighthouse = false;
    else if (args[i] === "--sizes")
        sizesOnly = true;
    else
        directories.push(path.resolve(args[i]));
}

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const gzipped = (data) => zlib.gzipSync(data, { level: 9 }).length;
const single = (directory) => path.join(directory, "..", "bubble-sort.html");

function sizes(directory) {
    const files = fs.readdirSync(directory).sort().map((name) =>
        ({ name, data: fs.readFileSync(path.join(directory, name)) }));
    const page = fs.readFileSync(single(directory));
    return {
        files: files.map(({ name, data }) => `${name} ${kib(data.length)}`).join(", "),
        folder: files.reduce((sum, { data }) => sum + data.length, 0),
        folderGzipped: files.reduce((sum, { data }) => sum + gzipped(data), 0),
        single: page.length,
        singleGzipped: gzipped(page),
    };
}

function printSizes() {
    const bytes = (n) => `${n.toLocaleString("en")} bytes (${kib(n)})`;
    console.log("| page | folder | folder gzipped | single file | single file gzipped |\n" +
                "|---|---|---|---|---|");
    for (const directory of directories) {
        const size = sizes(directory);
        console.log(`| ${directory} | ${bytes(size.folder)} | ${kib(size.folderGzipped)} | ` +
                    `${bytes(size.single)} | ${kib(size.singleGzipped)} |`);
    }
    for (const directory of directories)
        console.log(`${directory}: ${sizes(directory).files}`);
}

// The time from the navigation's start to the write that ends with the first prompt.
function timeTheFirstPrompt(prompt) {
    const encoded = new TextEncoder().encode(prompt);
    let tail = new Uint8Array(0);
    window.bubbleSortTap = {
        start() {},
        write(bytes) {
            const all = new Uint8Array(tail.length + bytes.length);
            all.set(tail);
            all.set(bytes, tail.length);
            tail = all.slice(-encoded.length);
            if (window.firstPrompt === undefined && tail.length === encoded.length &&
                tail.every((byte, i) => byte === encoded[i]))
                window.firstPrompt = performance.now();
        },
        written: () => new Uint8Array(0),
        refused: [],
    };
}

async function firstPrompt(browser, url) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(timeTheFirstPrompt, h.TEXTS.PROMPT);
    await page.goto(url);
    await page.waitForFunction(() => window.firstPrompt !== undefined, { timeout: 30000 });
    const time = await page.evaluate(() => window.firstPrompt);
    await page.close();
    return time;
}

// The browsers' harness, taken only once a browser is needed.
let h;

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

function lighthouseScores(url) {
    const cli = require.resolve("lighthouse/cli/index.js");
    const flags = [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
                   "--headless=new", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync"].join(" ");
    return new Promise((resolve, reject) => execFile(process.execPath, [cli, url,
        "--output=json", "--quiet", `--chrome-flags=${flags}`,
        "--only-categories=performance,accessibility,best-practices,seo"],
    { env: { ...process.env, CHROME_PATH: "/usr/bin/chromium" }, maxBuffer: 1 << 28 },
    (error, stdout) => {
        if (error)
            return reject(error);
        const report = JSON.parse(stdout);
        const score = (name) => Math.round(report.categories[name].score * 100);
        const audit = (name) => report.audits[name].displayValue || "";
        resolve(`performance ${score("performance")}, accessibility ${score("accessibility")}, ` +
                `best practices ${score("best-practices")}, SEO ${score("seo")}; ` +
                `FCP ${audit("first-contentful-paint")}, TBT ${audit("total-blocking-time")}, ` +
                `TTI ${audit("interactive")}, unused JS ${audit("unused-javascript")}`);
    }));
}

async function main() {
    printSizes();
    if (sizesOnly)
        return;
    h = require("./harness.js");
    const hosts = [];
    for (const directory of directories) {
        const pages = { "/bubble-sort.html": fs.readFileSync(single(directory)) };
        hosts.push(await h.serve(directory, { pages }));
    }
    for (const browserName of ["chromium", "firefox"]) {
        const { browser, close } = await h.launch(browserName);
        const times = directories.map(() => ({ folder: [], single: [], disk: [] }));
        // Taken in turn, so that the machine's other work weighs on each page alike.
        for (let run = 0; run < runs + 1; run++) {
            for (const [i, directory] of directories.entries()) {
                const folder = await firstPrompt(browser, hosts[i].url);
                const served = await firstPrompt(browser, `${hosts[i].url}bubble-sort.html`);
                const disk = await firstPrompt(browser, pathToFileURL(single(directory)).href);
                // The first run warms the browser's caches of its own code: it is not counted.
                if (run > 0) {
                    times[i].folder.push(folder);
                    times[i].single.push(served);
                    times[i].disk.push(disk);
                }
            }
        }
        console.log(`| ${browserName}, first prompt, median of ${runs} (range) | folder served | ` +
                    "single file served | single file from disk |\n|---|---|---|---|");
        for (const [i, directory] of directories.entries()) {
            const cells = Object.values(times[i]).map((values) =>
                `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}–` +
                `${Math.max(...values).toFixed(0)})`).join(" | ");
            console.log(`| ${directory} | ${cells} |`);
        }
        await close();
    }
    if (lighthouse) {
        console.log("| Lighthouse, mobile | run | folder served | single file served |\n" +
                    "|---|---|---|---|");
        for (let run = 1; run <= lighthouseRuns; run++) {
            for (const [i, directory] of directories.entries()) {
                const folder = await lighthouseScores(hosts[i].url);
                const file = await lighthouseScores(`${hosts[i].url}bubble-sort.html`);
                console.log(`| ${directory} | ${run} | ${folder} | ${file} |`);
            }
        }
    }
    for (const host of hosts)
        await host.close();
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
