// The panel's model without a page: the steps that the program's sort reports, in, and the rows,
// marks and sentences that the panel shows, out.
//
// Usage: node --test tests/web/sort_panel_test.js
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("path");
const SortPanel = require(path.join(__dirname, "..", "..", "web", "sort_panel.js"));

const comparison = (pass, bound, first, exchanged, letters) =>
    ({ kind: "comparison", pass, bound, first, second: first + 1, exchanged, letters });
const passEnd = (pass, bound, exchanged, letters) =>
    ({ kind: "pass-end", pass, bound, first: 0, second: bound, exchanged, letters });

// The steps of words as bubble_sort_watched reports them, the letters as each step left them.
const STEPS = {
    a: [],
    ab: [comparison(0, 1, 0, false, "ab"), passEnd(0, 1, false, "ab")],
    cba: [comparison(0, 2, 0, true, "bca"), comparison(0, 2, 1, true, "bac"),
          passEnd(0, 2, true, "bac"), comparison(1, 1, 0, true, "abc"),
          passEnd(1, 1, true, "abc")],
    acbd: [comparison(0, 3, 0, false, "acbd"), comparison(0, 3, 1, true, "abcd"),
           comparison(0, 3, 2, false, "abcd"), passEnd(0, 3, true, "abcd"),
           comparison(1, 2, 0, false, "abcd"), comparison(1, 2, 1, false, "abcd"),
           passEnd(1, 2, false, "abcd")],
};

// A row as letters with their marks: [x] the pair compared, *x* exchanged, _x_ in place.
const drawn = (row) => `${row.label}: ` + row.letters.map((l) => {
    let text = l.exchanged ? `*${l.letter}*` : l.letter;
    if (l.pair && !l.exchanged)
        text = `[${text}]`;
    return l.placed ? `_${text}_` : text;
}).join(" ");
const frame = (walk, at) => ({ count: walk.frames[at].count, sentence: walk.frames[at].sentence,
                               rows: walk.frames[at].rows.map(drawn) });

test("the counts and the summary say how far the sort went and why it stopped", () => {
    const cases = [
        ["a", "a", [0, 0, 0], "a diventa a: 0 passate, 0 confronti, 0 scambi. Con una sola " +
                              "lettera non serve nessuna passata."],
        ["ab", "ab", [1, 1, 0], "ab diventa ab: 1 passata, 1 confronto, 0 scambi. Si ferma " +
                                "dopo la passata 1, che non ha fatto scambi."],
        ["cba", "abc", [2, 3, 3], "cba diventa abc: 2 passate, 3 confronti, 3 scambi. Si ferma " +
                                  "dopo la passata 2: non resta nessuna coppia da confrontare."],
        ["acbd", "abcd", [2, 5, 1], "acbd diventa abcd: 2 passate, 5 confronti, 1 scambio. Si " +
                                    "ferma dopo la passata 2, che non ha fatto scambi."],
    ];
    for (const [word, result, [passes, comparisons, exchanges], summary] of cases) {
        const walk = SortPanel.walkthrough(word, STEPS[word]);
        assert.deepEqual([walk.result, walk.passes, walk.comparisons, walk.exchanges, walk.summary],
                         [result, passes, comparisons, exchanges, summary], word);
        assert.equal(walk.frames.length, STEPS[word].length + 1, word);
    }
});

test("one letter: one frame, the letter in place, no pass needed", () => {
    const walk = SortPanel.walkthrough("a", []);
    assert.deepEqual(frame(walk, 0), {
        count: "Passo 1 di 1",
        sentence: "Parola da ordinare: a. Ha una sola lettera, quindi non serve nessuna passata.",
        rows: ["Parola: _a_"],
    });
});

test("each step of cba: the pair, each exchange told with the letters as they were", () => {
    const walk = SortPanel.walkthrough("cba", STEPS.cba);
    assert.deepEqual(walk.frames.map((f, at) => frame(walk, at)), [
        { count: "Passo 1 di 6", sentence: "Parola da ordinare: cba.", rows: ["Parola: c b a"] },
        { count: "Passo 2 di 6", sentence: "Passata 1 di 2: confronto c e b: scambio.",
          rows: ["Parola: c b a", "Passata 1: *b* *c* a"] },
        { count: "Passo 3 di 6", sentence: "Passata 1 di 2: confronto c e a: scambio.",
          rows: ["Parola: c b a", "Passata 1: b *a* *c*"] },
        { count: "Passo 4 di 6", sentence: "Fine della passata 1: 2 scambi; c \u00e8 al suo posto.",
          rows: ["Parola: c b a", "Passata 1: b a _c_"] },
        { count: "Passo 5 di 6", sentence: "Passata 2 di 2: confronto b e a: scambio.",
          rows: ["Parola: c b a", "Passata 1: b a _c_", "Passata 2: *a* *b* _c_"] },
        { count: "Passo 6 di 6", sentence: "Fine della passata 2: 1 scambio. Non resta nessuna " +
                                           "coppia da confrontare: l'ordinamento \u00e8 finito.",
          rows: ["Parola: c b a", "Passata 1: b a _c_", "Passata 2: _a_ _b_ _c_"] },
    ]);
});

test("a pass with no exchange ends the sort, every letter then in place", () => {
    const walk = SortPanel.walkthrough("acbd", STEPS.acbd);
    assert.deepEqual(frame(walk, 1).rows.slice(-1), ["Passata 1: [a] [c] b d"]);
    assert.equal(frame(walk, 1).sentence, "Passata 1 di 2: confronto a e c: nessuno scambio.");
    assert.deepEqual(frame(walk, 4).rows.slice(-1), ["Passata 1: a b c _d_"]);
    assert.equal(frame(walk, 4).sentence, "Fine della passata 1: 1 scambio; d \u00e8 al suo posto.");
    assert.deepEqual(frame(walk, 6).rows.slice(-1), ["Passata 2: a [b] [c] _d_"]);
    assert.deepEqual(frame(walk, 7), {
        count: "Passo 8 di 8",
        sentence: "Fine della passata 2: nessuno scambio, quindi le lettere sono in ordine. " +
                  "L'ordinamento \u00e8 finito.",
        rows: ["Parola: a c b d", "Passata 1: a b c _d_", "Passata 2: _a_ _b_ _c_ _d_"],
    });
    const ab = SortPanel.walkthrough("ab", STEPS.ab);
    assert.deepEqual(frame(ab, 2).rows, ["Parola: a b", "Passata 1: _a_ _b_"]);
    assert.match(frame(ab, 2).sentence, /nessuno scambio, quindi le lettere sono in ordine/);
});

test("the model is ASCII, its accents escaped, so that no host's charset garbles them", () => {
    const source = require("fs").readFileSync(path.join(__dirname, "..", "..", "web",
                                                        "sort_panel.js"), "latin1");
    assert.doesNotMatch(source, /[^\x00-\x7f]/);
});
