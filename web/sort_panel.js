// The panel that shows the sort at work, apart from the page: pure functions from the steps that
// the program's own sort reported (src/sort_watch_web.cpp) to what the panel shows, so that
// node's tests can check them without a browser. Nothing here sorts: every row and sentence is
// made from the steps as they came.
//
// SortPanel.walkthrough(word, steps) takes the word's letters before the sort (a string) and its
// steps in order, each { kind: "comparison" or "pass-end", pass, bound, first, second,
//   exchanged, letters } (pass from 0, letters the word as the step left it), and returns
//   { word, result, passes, comparisons, exchanges, summary, frames }. frames[0] is the word
//   before the first step, then one frame a step; a frame is { count, sentence, rows }: count is
//   "Passo N di M", sentence tells the step, and rows are the word before the sort and then a
//   row for each pass begun, each { label, letters: [{ letter, pair, exchanged, placed }] }:
//   pair marks the two letters compared, exchanged that they were exchanged, placed the part at
//   the end already in place.
// Texts are ASCII, their accents escaped, as everywhere in the page.
"use strict";

(function (root) {
    const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;
    const passes = (count) => plural(count, "passata", "passate");
    const comparisons = (count) => plural(count, "confronto", "confronti");
    const exchanges = (count) => plural(count, "scambio", "scambi");

    // Whether the sort is over after this pass's end: it exchanged nothing, or it was the last
    // pass that had a pair to compare.
    const finalEnd = (step) => step.kind === "pass-end" && (!step.exchanged || step.bound <= 1);

    function row(label, letters, marks) {
        return {
            label,
            letters: Array.from(letters, (letter, at) => ({
                letter,
                pair: marks.pair !== undefined && (at === marks.pair || at === marks.pair + 1),
                exchanged: Boolean(marks.exchanged) && (at === marks.pair || at === marks.pair + 1),
                placed: marks.all || (marks.from !== undefined && at >= marks.from),
            })),
        };
    }

    // What a pass's row shows once the pass is over.
    function endedRow(step) {
        return row(`Passata ${step.pass + 1}`, step.letters,
                   finalEnd(step) ? { all: true } : { from: step.bound });
    }

    function stepSentence(step, total, exchangedInPass) {
        const at = step.letters;
        const pass = step.pass + 1;
        if (step.kind === "comparison") {
            const a = at[step.exchanged ? step.second : step.first];
            const b = at[step.exchanged ? step.first : step.second];
            return `Passata ${pass} di ${total}: confronto ${a} e ${b}: ` +
                   (step.exchanged ? "scambio." : "nessuno scambio.");
        }
        if (!step.exchanged)
            return `Fine della passata ${pass}: nessuno scambio, quindi le lettere sono in ` +
                   "ordine. L'ordinamento \u00e8 finito.";
        const done = `Fine della passata ${pass}: ${exchanges(exchangedInPass)}`;
        if (step.bound <= 1)
            return `${done}. Non resta nessuna coppia da confrontare: l'ordinamento \u00e8 finito.`;
        return `${done}; ${at[step.bound]} \u00e8 al suo posto.`;
    }

    function walkthrough(word, steps) {
        const result = steps.length ? steps[steps.length - 1].letters : word;
        const totalPasses = steps.filter((step) => step.kind === "pass-end").length;
        const totalComparisons = steps.filter((step) => step.kind === "comparison").length;
        const totalExchanges = steps.filter((step) => step.kind === "comparison" &&
                                                      step.exchanged).length;
        const last = steps[steps.length - 1];
        let summary = `${word} diventa ${result}: ${passes(totalPasses)}, ` +
                      `${comparisons(totalComparisons)}, ${exchanges(totalExchanges)}.`;
        if (!last)
            summary += " Con una sola lettera non serve nessuna passata.";
        else if (!last.exchanged)
            summary += ` Si ferma dopo la passata ${last.pass + 1}, che non ha fatto scambi.`;
        else
            summary += ` Si ferma dopo la passata ${last.pass + 1}: non resta nessuna coppia ` +
                       "da confrontare.";

        const count = (at) => `Passo ${at + 1} di ${steps.length + 1}`;
        const first = row("Parola", word, steps.length ? {} : { all: true });
        const frames = [{
            count: count(0),
            sentence: steps.length ? `Parola da ordinare: ${word}.`
                                   : `Parola da ordinare: ${word}. Ha una sola lettera, quindi ` +
                                     "non serve nessuna passata.",
            rows: [first],
        }];
        let ended = [];
        let exchangedInPass = 0;
        steps.forEach((step, at) => {
            let current;
            if (step.kind === "comparison") {
                exchangedInPass += step.exchanged ? 1 : 0;
                current = row(`Passata ${step.pass + 1}`, step.letters,
                              { pair: step.first, exchanged: step.exchanged,
                                from: step.bound + 1 });
            } else {
                current = endedRow(step);
            }
            frames.push({
                count: count(at + 1),
                sentence: stepSentence(step, totalPasses, exchangedInPass),
                rows: [first, ...ended, current],
            });
            if (step.kind === "pass-end") {
                ended = [...ended, current];
                exchangedInPass = 0;
            }
        });
        return { word, result, passes: totalPasses, comparisons: totalComparisons,
                 exchanges: totalExchanges, summary, frames };
    }

    const SortPanel = { walkthrough };
    if (typeof module === "object" && module.exports)
        module.exports = SortPanel;
    else
        root.SortPanel = SortPanel;
})(this);
