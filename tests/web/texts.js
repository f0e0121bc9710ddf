// The program's texts for the page's tests, from their one source, tests/program_texts.py.
"use strict";

const path = require("path");
const { execFileSync } = require("child_process");

const PROGRAM_TEXTS = path.join(__dirname, "..", "program_texts.py");

let texts = null;
function programTexts() {
    if (!texts)
        texts = JSON.parse(execFileSync("python3", [PROGRAM_TEXTS], { encoding: "utf8" }));
    return texts;
}

module.exports = { programTexts };
