// The panel's model without a page: the steps that the library's own sort gave (recorded when
// the page was built, by tests/web/record_steps.cpp), in; the rows, marks, sentences and marked
// lines of code that the panel shows, out. The code shown is checked against the file it comes
// from, and run: made JavaScript line for line, it gives the library's steps again, and tells
// which lines each step ran, which is what each frame must mark.
//
// Usage: BUBBLE_SORT_WEB_BUILD=BUILD_DIR node --test tests/web/sort_panel_test.js
//        (BUILD_DIR: the web build's tree, with web/sort_source.js and sort_steps.json)
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const recordedSteps = require("./recorded_steps.js");

const ROOT = path.join(__dirname, "..", "..");
const BUILD = process.env.BUBBLE_SORT_WEB_BUILD;
if (!BUILD)
    throw new Error("BUBBLE_SORT_WEB_BUILD must name the web build's tree");
const SortPanel = require(path.join(ROOT, "web", "sort_panel.js"));
const SOURCE = require(path.join(BUILD, "web", "sort_source.js"));
const RECORDED = recordedSteps(BUILD);

const walkthrough = (word) => SortPanel.walkthrough(word, RECORDED.get(word), SOURCE);

// bubble_sort_watched's lines as the panel shows them, made JavaScript line for line: each
// statement first calls line(at, i) with its index in the code shown, and tell() is the
// library's own, which reports the step with the letters as they stand.
const continues = (text) => /[,<>=+\-*/&|(]$/.test(text);
function runnable(code) {
    const open = code.findIndex(([, text]) => text === "{");
    const body = code.slice(open + 1).map(([, text], at) => {
        at += open + 1;
        if (continues(code[at - 1][1]))
            return text;
        const i = "typeof i === \"undefined\" ? -1 : i";
        let found;
        if ((found = /^(\s*)(while|if) \((.*)\) \{$/.exec(text)))
            return `${found[1]}${found[2]} (line(${at}, ${i}), ${found[3]}) {`;
        if ((found = /^(\s*)for \((.*?); (.*?); (.*?)\) \{$/.exec(text)))
            return `${found[1]}for (${found[2]}; line(${at}, ${i}), ${found[3]}; ${found[4]}) {`;
        if (text === "}")
            return `line(${at}, -1);`;
        if (/^\s*\}$/.test(text))
            return text;
        return `line(${at}, ${i}); ${text}`;
    }).join("\n")
        .replace(/static_cast<[^>]+>/g, "")
        .replace(/\b(?:bool|char|std::ptrdiff_t|std::size_t) (\w+) =/g, "let $1 =");
    const kinds = SOURCE.kinds.map((kind, value) =>
        `const BUBBLE_SORT_${kind.toUpperCase().replace(/-/g, "_")} = ${value};`).join("\n");
    return new Function("characters", "length", "watcher", "context", "line", "tell",
                        `${kinds}\n${body}`);
}
const WATCHED = runnable(SOURCE.code);

// Runs the code shown on a word: the steps it reports, and what ran between them. segments[k]
// are the lines run up to step k's report, each { at, i, letters } (the letters before the line
// ran); segments[steps.length] are those after the last.
function run(word) {
    const characters = Array.from(word, (c) => c.charCodeAt(0));
    const letters = () => String.fromCharCode(...characters);
    const steps = [];
    const segments = [[]];
    WATCHED(characters, word.length, null, null,
            (at, i) => segments[segments.length - 1].push({ at, i, letters: letters() }),
            (watcher, context, length, kind, bound, first, second, exchanged) => {
                steps.push({ kind: SOURCE.kinds[kind], pass: length - 1 - bound, bound, first,
                             second, exchanged, letters: letters() });
                segments.push([]);
            });
    return { steps, segments };
}

// A line's statement: its first line, where a statement goes over several.
const statementOf = (at) => (at > 0 && continues(SOURCE.code[at - 1][1]) ? statementOf(at - 1)
                                                                          : at);
// Lines that no frame need mark: braces, and the reports to the watcher.
const unmarked = (at) => /^\s*[{}]$/.test(SOURCE.code[at][1]) || /\btell\(/.test(SOURCE.code[at][1]);

// Checks a word's frames against the code shown, run: each frame marks only lines that its step
// ran, in the order they ran; its steps' frames together mark every line that it ran; and the
// row it ends on is the word as it stood, its pair the one that i named, when the last of its
// lines ran.
function checkFrames(word) {
    const walk = walkthrough(word);
    const { steps, segments } = run(word);
    assert.deepEqual(steps, RECORDED.get(word), `${word}: the code shown gives the library's steps`);
    let lastStep = 0;
    let lastPosition = -1;
    const marked = segments.map(() => new Set());
    for (const frame of walk.frames) {
        const where = `${word}, ${frame.count}`;
        assert.ok(frame.step >= lastStep && frame.step <= steps.length, `${where}: its step`);
        if (frame.step !== lastStep)
            lastPosition = -1;
        lastStep = frame.step;
        const segment = segments[frame.step];
        assert.ok(frame.lines.length > 0, `${where}: it marks a line`);
        const positions = [...new Set(frame.lines.map(statementOf))].map((at) => {
            const position = segment.findIndex((ran) => ran.at === at);
            assert.ok(position >= 0, `${where}: it marks line ${SOURCE.code[at][0]}, which its ` +
                                     "step did not run");
            marked[frame.step].add(at);
            return position;
        });
        assert.ok(Math.min(...positions) > lastPosition, `${where}: its lines ran before the last frame's`);
        lastPosition = Math.max(...positions);
        const ran = segment[lastPosition];
        const current = frame.rows[frame.rows.length - 1];
        assert.equal(current.letters.map((l) => l.letter).join(""), ran.letters,
                     `${where}: the word as it stood`);
        const pair = current.letters.findIndex((l) => l.pair);
        if (pair >= 0)
            assert.equal(pair, ran.i, `${where}: the pair compared`);
    }
    segments.forEach((segment, k) => {
        for (const { at } of segment) {
            if (!unmarked(at))
                assert.ok(marked[k].has(at), `${word}: no frame of step ${k + 1} marks line ` +
                                             `${SOURCE.code[at][0]}, which it ran`);
        }
    });
}

// A row as letters with their marks: [x] the pair compared, *x* exchanged, _x_ in place.
const drawn = (row) => `${row.label}: ` + row.letters.map((l) => {
    let text = l.exchanged ? `*${l.letter}*` : l.letter;
    if (l.pair && !l.exchanged)
        text = `[${text}]`;
    return l.placed ? `_${text}_` : text;
}).join(" ");
// A frame as read: its count, sentence, counts, rows, and the numbers of the lines it marks.
const frame = (walk, at) => {
    const f = walk.frames[at];
    return [f.count, f.sentence, f.counts, f.rows.map(drawn).join(" / "),
            f.lines.map((line) => walk.code[line].number).join(",")];
};

test("the code shown is bubble_sort_watched, line for line, as src/bubble_sort.cpp has it", () => {
    const file = fs.readFileSync(path.join(ROOT, "src", "bubble_sort.cpp"), "utf8").split("\n");
    const shown = walkthrough("zebra").code;
    assert.deepEqual(shown.map(({ number, text }) => [number, text]), SOURCE.code);
    for (const { number, text } of shown)
        assert.equal(text, file[number - 1], `line ${number}`);
    const [first, last] = [shown[0].number, shown[shown.length - 1].number];
    assert.match(file[first - 1], /^void bubble_sort_watched\(/);
    assert.equal(file[last - 1], "}");
    // What is left out between them is comments only.
    const numbers = new Set(shown.map(({ number }) => number));
    for (let number = first; number <= last; number++) {
        if (!numbers.has(number))
            assert.match(file[number - 1], /^\s*\/\//, `line ${number} is left out`);
    }
    // Every line has its gloss, in Italian.
    for (const { number, gloss } of shown.filter(({ text }) => !continues(text)))
        assert.ok(gloss && /[a-z]/.test(gloss), `line ${number}'s gloss`);
});

test("the kinds of step are the header's, and the panel shows every one of them", () => {
    const header = fs.readFileSync(path.join(ROOT, "include", "bubble_sort.h"), "utf8");
    const named = [...header.match(/enum bubble_sort_step_kind : int \{([^}]*)\}/)[1]
        .matchAll(/BUBBLE_SORT_(\w+)/g)].map(([, name]) => name.toLowerCase().replace(/_/g, "-"));
    assert.deepEqual(SOURCE.kinds, named);
    assert.deepEqual([...SortPanel.kindsShown].sort(), [...SOURCE.kinds].sort());
});

test("a step of a kind that the header does not name, or that the panel cannot show, is refused", () => {
    const steps = RECORDED.get("cba");
    const cases = [
        [{ ...steps[2], kind: "bound-lowered" }, SOURCE, /does not name: "bound-lowered"/],
        [{ kind: "unknown (2)" }, SOURCE, /does not name: "unknown \(2\)"/],
        [{ ...steps[2], kind: "bound-lowered" }, { ...SOURCE, kinds: [...SOURCE.kinds, "bound-lowered"] },
         /cannot show: "bound-lowered"/],
    ];
    for (const [step, source, refusal] of cases) {
        assert.throws(() => SortPanel.walkthrough("cba", [...steps.slice(0, 3), step, ...steps.slice(3)],
                                                  source), refusal);
    }
});

test("a line of the sort that the panel does not know is refused, never shown unexplained", () => {
    const changed = SOURCE.code.map(([number, text]) =>
        [number, text.replace("bound--;", "bound -= 1;")]);
    assert.throws(() => SortPanel.walkthrough("cba", RECORDED.get("cba"), { ...SOURCE, code: changed }),
                  /does not know: \d+: bound -= 1;/);
    const without = SOURCE.code.filter(([, text]) => !/^\s*exchanged = true;$/.test(text));
    assert.throws(() => SortPanel.walkthrough("ba", RECORDED.get("ba"), { ...SOURCE, code: without }),
                  /no line that the panel shows as "flag"/);
});

test("each frame of every word recorded marks the lines that its step ran", () => {
    assert.ok(RECORDED.size > 4000, `${RECORDED.size} words recorded`);
    for (const word of RECORDED.keys())
        checkFrames(word);
});

test("the counts and the summary say how far the sort went and why it stopped", () => {
    const cases = [
        ["a", "a", [0, 0, 0], "\u00aba\u00bb diventa \u00aba\u00bb: 0 passate, 0 confronti, 0 " +
                              "scambi. Con una sola lettera non serve nessuna passata."],
        ["ab", "ab", [1, 1, 0], "\u00abab\u00bb diventa \u00abab\u00bb: 1 passata, 1 confronto, 0 " +
                                "scambi. Si ferma dopo la passata 1, che non ha fatto scambi."],
        ["cba", "abc", [2, 3, 3], "\u00abcba\u00bb diventa \u00ababc\u00bb: 2 passate, 3 confronti, " +
                                  "3 scambi. Si ferma dopo la passata 2: non resta nessuna coppia " +
                                  "da confrontare."],
        ["zebra", "aberz", [4, 10, 8], "\u00abzebra\u00bb diventa \u00ababerz\u00bb: 4 passate, 10 " +
                                       "confronti, 8 scambi. Si ferma dopo la passata 4: non resta " +
                                       "nessuna coppia da confrontare."],
        ["abcdefghji", "abcdefghij", [2, 17, 1], "\u00ababcdefghji\u00bb diventa " +
         "\u00ababcdefghij\u00bb: 2 passate, 17 confronti, 1 scambio. Si ferma dopo la passata 2, " +
         "che non ha fatto scambi."],
    ];
    for (const [word, result, [passes, comparisons, exchanges], summary] of cases) {
        const walk = walkthrough(word);
        assert.deepEqual([walk.result, walk.passes, walk.comparisons, walk.exchanges, walk.summary],
                         [result, passes, comparisons, exchanges, summary], word);
        const last = walk.frames[walk.frames.length - 1];
        assert.equal(last.counts, `Finora: ${comparisons} ${comparisons === 1 ? "confronto" : "confronti"}, ` +
                                  `${exchanges} ${exchanges === 1 ? "scambio" : "scambi"}.`, word);
    }
});

test("one letter: the word, then the end, with no pass and every letter in place", () => {
    const walk = walkthrough("a");
    assert.deepEqual(walk.frames.map((f, at) => frame(walk, at)), [
        ["Passo 1 di 2", "Parola da ordinare: \u00aba\u00bb. Ha una sola lettera, quindi non serve " +
         "nessuna passata.", "Finora: 0 confronti, 0 scambi.", "Parola: _a_", "38,42"],
        ["Passo 2 di 2", "Con una sola lettera non c'\u00e8 nessuna coppia da confrontare: " +
         "l'ordinamento \u00e8 finito. Risultato: \u00aba\u00bb.", "Finora: 0 confronti, 0 scambi.",
         "Parola: _a_", "43,61"],
    ]);
});

test("cba frame by frame: each comparison asked, then its outcome, the lines that run lit", () => {
    const walk = walkthrough("cba");
    const q = (letter) => `\u00ab${letter}\u00bb`;
    assert.deepEqual(walk.frames.map((f, at) => frame(walk, at)), [
        ["Passo 1 di 12", `Parola da ordinare: ${q("cba")}.`, "Finora: 0 confronti, 0 scambi.",
         "Parola: c b a", "38,42"],
        ["Passo 2 di 12", "Passata 1 di 2: si confrontano le lettere vicine, dalla posizione 1 " +
         "alla 3.", "Finora: 0 confronti, 0 scambi.", "Parola: c b a / Passata 1: c b a", "43,44"],
        ["Passo 3 di 12", `Passata 1 di 2: confronto ${q("c")} e ${q("b")}: ${q("c")} viene dopo ` +
         `${q("b")}?`, "Finora: 1 confronto, 0 scambi.", "Parola: c b a / Passata 1: [c] [b] a",
         "45,48,49"],
        ["Passo 4 di 12", `Passata 1 di 2: ${q("c")} viene dopo ${q("b")}: scambio.`,
         "Finora: 1 confronto, 1 scambio.", "Parola: c b a / Passata 1: *b* *c* a",
         "50,51,52,53,54"],
        ["Passo 5 di 12", `Passata 1 di 2: confronto ${q("c")} e ${q("a")}: ${q("c")} viene dopo ` +
         `${q("a")}?`, "Finora: 2 confronti, 1 scambio.", "Parola: c b a / Passata 1: b [c] [a]",
         "45,48,49"],
        ["Passo 6 di 12", `Passata 1 di 2: ${q("c")} viene dopo ${q("a")}: scambio.`,
         "Finora: 2 confronti, 2 scambi.", "Parola: c b a / Passata 1: b *a* *c*", "50,51,52,53,54"],
        ["Passo 7 di 12", `Fine della passata 1: 2 scambi; ${q("c")} \u00e8 al suo posto.`,
         "Finora: 2 confronti, 2 scambi.", "Parola: c b a / Passata 1: b a _c_", "45"],
        ["Passo 8 di 12", "Passata 2 di 2: si confrontano le lettere vicine, dalla posizione 1 " +
         "alla 2.", "Finora: 2 confronti, 2 scambi.",
         "Parola: c b a / Passata 1: b a _c_ / Passata 2: b a _c_", "43,44,59"],
        ["Passo 9 di 12", `Passata 2 di 2: confronto ${q("b")} e ${q("a")}: ${q("b")} viene dopo ` +
         `${q("a")}?`, "Finora: 3 confronti, 2 scambi.",
         "Parola: c b a / Passata 1: b a _c_ / Passata 2: [b] [a] _c_", "45,48,49"],
        ["Passo 10 di 12", `Passata 2 di 2: ${q("b")} viene dopo ${q("a")}: scambio.`,
         "Finora: 3 confronti, 3 scambi.",
         "Parola: c b a / Passata 1: b a _c_ / Passata 2: *a* *b* _c_", "50,51,52,53,54"],
        ["Passo 11 di 12", `Fine della passata 2: 1 scambio; ${q("b")} \u00e8 al suo posto.`,
         "Finora: 3 confronti, 3 scambi.",
         "Parola: c b a / Passata 1: b a _c_ / Passata 2: a _b_ _c_", "45"],
        ["Passo 12 di 12", "Non resta nessuna coppia da confrontare: l'ordinamento \u00e8 finito. " +
         `Risultato: ${q("abc")}.`, "Finora: 3 confronti, 3 scambi.",
         "Parola: c b a / Passata 1: b a _c_ / Passata 2: _a_ _b_ _c_", "43,59,61"],
    ]);
});

test("a pass with no exchange ends the sort; equal letters stay; the reason is said", () => {
    const bee = walkthrough("bee");
    const sentences = bee.frames.map((f) => f.sentence);
    assert.ok(sentences.includes("Passata 1 di 1: \u00abe\u00bb e \u00abe\u00bb sono uguali: " +
                                 "nessuno scambio."), sentences.join("\n"));
    assert.ok(sentences.includes("Fine della passata 1: nessuno scambio."));
    assert.equal(sentences[sentences.length - 1], "Nella passata 1 non c'\u00e8 stato nessuno " +
                 "scambio, quindi le lettere sono in ordine: l'ordinamento \u00e8 finito. " +
                 "Risultato: \u00abbee\u00bb.");
    const questions = bee.frames.filter((f) => f.question).map((f) => f.question);
    assert.deepEqual(questions, [
        { exchange: false, why: "\u00abb\u00bb viene prima di \u00abe\u00bb, quindi restano dove sono." },
        { exchange: false, why: "\u00abe\u00bb e \u00abe\u00bb sono uguali, quindi restano dove sono." },
    ]);
    const end = bee.frames[bee.frames.length - 1];
    assert.deepEqual(end.rows.map(drawn), ["Parola: b e e", "Passata 1: _b_ _e_ _e_"]);
});

test("every sentence quotes the letters it names, and what it says while playing is short", () => {
    for (const word of ["zebra", "bee", "jihgfedcba", "abcdefghji", "aaaaaaaaaa"]) {
        for (const f of walkthrough(word).frames) {
            // No letter stands bare: "confronto e e e" is never said. Quoted, and the "e"
            // between two quoted, taken away, no word of one letter is left.
            const unquoted = f.sentence.replace(/\u00ab[^\u00bb]*\u00bb e \u00ab[^\u00bb]*\u00bb/g, "X")
                .replace(/\u00ab[^\u00bb]*\u00bb/g, "X");
            assert.doesNotMatch(unquoted, /(^|[^a-z\u00e0-\u00f9'])[a-z]([^a-z\u00e0-\u00f9']|$)/,
                                `${word}: ${f.sentence}`);
            assert.ok(f.said.length <= 20, `${word}: "${f.said}" is short`);
        }
    }
});

test("the rows say their letters and marks in words, for a screen reader", () => {
    const walk = walkthrough("zebra");
    const said = (at) => walk.frames[at].rows.map((r) => r.said);
    assert.deepEqual(said(3), ["\u00abz\u00bb \u00abe\u00bb \u00abb\u00bb \u00abr\u00bb \u00aba\u00bb.",
        "\u00abe\u00bb \u00abz\u00bb \u00abb\u00bb \u00abr\u00bb \u00aba\u00bb; confrontate " +
        "\u00abe\u00bb e \u00abz\u00bb, scambiate."]);
    assert.equal(said(12)[2], "\u00abe\u00bb \u00abb\u00bb \u00abr\u00bb \u00aba\u00bb \u00abz\u00bb; " +
                 "confrontate \u00abe\u00bb e \u00abb\u00bb; al loro posto: \u00abz\u00bb.");
    assert.equal(said(walk.frames.length - 1)[4], "\u00aba\u00bb \u00abb\u00bb \u00abe\u00bb " +
                 "\u00abr\u00bb \u00abz\u00bb; tutte al loro posto.");
});

test("the guess: the verdict on each answer, and the tally", () => {
    const question = walkthrough("zebra").frames[2].question;
    assert.deepEqual(question, { exchange: true,
                                 why: "\u00abz\u00bb viene dopo \u00abe\u00bb, quindi si scambiano." });
    assert.equal(SortPanel.verdict(question, true),
                 "Giusto: \u00abz\u00bb viene dopo \u00abe\u00bb, quindi si scambiano.");
    assert.equal(SortPanel.verdict(question, false),
                 "Sbagliato: \u00abz\u00bb viene dopo \u00abe\u00bb, quindi si scambiano.");
    assert.equal(SortPanel.tally(1, 1), "Hai indovinato 1 risposta su 1.");
    assert.equal(SortPanel.tally(7, 10), "Hai indovinato 7 risposte su 10.");
    // Only a comparison's first frame asks.
    for (const f of walkthrough("zebra").frames)
        assert.equal(f.question !== null, / viene dopo .*\?$/.test(f.sentence), f.sentence);
});

test("the panel's scripts are ASCII, their accents escaped, so that no host's charset garbles them", () => {
    for (const file of ["sort_panel.js", "sort_player.js"])
        assert.doesNotMatch(fs.readFileSync(path.join(ROOT, "web", file), "latin1"), /[^\x00-\x7f]/,
                            file);
});
