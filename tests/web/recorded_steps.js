// The library's own steps of every word, as tests/web/record_steps.cpp recorded them when the
// page was built (BUILD_DIR/sort_steps.json): a map from each word to its steps, as the bridge
// hands them to the panel.
"use strict";

const fs = require("fs");
const path = require("path");

function recordedSteps(buildDirectory) {
    const recorded = JSON.parse(fs.readFileSync(path.join(buildDirectory, "sort_steps.json"),
                                                "utf8"));
    return new Map(recorded.map(([word, steps]) => [word, steps.map(
        ([kind, pass, bound, first, second, exchanged, letters]) =>
            ({ kind, pass, bound, first, second, exchanged, letters }))]));
}

module.exports = recordedSteps;
