#!/usr/bin/env node
// Plays the page as a learner would, in headless Chromium, in Firefox or in WebKit, from a
// server on 127.0.0.1 that sends a strict Content-Security-Policy, from file:// and inside a
// host's frame, and checks what the page shows and the bytes that the program wrote. The cases
// are by theme: whole sessions, where the page is opened, typing, screens of every kind, the
// panel, the page in a classroom, and where a browser holds it back.
//
// Usage: run.js BROWSER WEB_DIRECTORY TRANSCRIPTS_PY [CASE...]
//        (BROWSER chromium, firefox or webkit, the last under an X server such as xvfb-run's;
//        NODE_PATH: where npm put puppeteer-core and axe-core)
"use strict";

const { runCases } = require("./harness.js");

const [browserName, webDirectory, transcripts, ...onlyCases] = process.argv.slice(2);
const cases = [
    ...require("./sessions.js")(transcripts),
    ...require("./hosting.js"),
    ...require("./typing.js"),
    ...require("./screens.js"),
    ...require("./panel.js"),
    ...require("./classroom.js"),
    ...require("./limits.js"),
];
runCases(browserName, webDirectory, cases, onlyCases).then((passed) => process.exit(passed ? 0 : 1));
