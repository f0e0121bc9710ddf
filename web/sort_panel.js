// The panel that shows the sort at work, apart from the page: pure functions from the steps that
// the program's own sort reported (src/sort_watch_web.cpp) to what the panel shows, so that
// node's tests can check them without a browser. Nothing here sorts: every row and sentence is
// made from the steps as they came, and every line of code shown is the sort's own.
//
// SortPanel.walkthrough(word, steps, source) takes the word's letters before the sort (a string),
// its steps in order, each { kind, pass, bound, first, second, exchanged, letters } (pass from 0,
// letters the word as the step left it), and the sort as the build took it from its files
// (web/sort_source.js: the kinds of step that include/bubble_sort.h names, and the lines of
// bubble_sort_watched). It refuses, by throwing, a step of a kind that the header does not name
// or that the panel cannot show. It returns { word, result, passes, comparisons, exchanges,
// summary, code, frames }: code is the lines shown, each { number, text, gloss }; frames[0] is
// the word before the sort, then a pass's first frame, each comparison as two frames (the
// question, then its outcome), each pass's end, and last the end of the sort. A frame is
// { count, sentence, said, counts, rows, lines, step, question }: count is "Passo N di M",
// sentence tells the frame and said tells it shortly (for a screen reader while playing), counts
// are the comparisons and exchanges so far, rows are the word before the sort and a row for each
// pass begun, each { label, said, letters: [{ letter, pair, exchanged, placed }] } (pair marks
// the two letters compared, exchanged that they were exchanged, placed the part at the end in
// place, said reads the row and its marks as words); lines are the indexes in code of the lines
// that the frame executes, step the index of the step that made it (steps.length for the end),
// and question, on a comparison's first frame, { exchange, why }: whether the pair will be
// exchanged, and why.
// Texts are ASCII, their accents escaped, as everywhere in the page.
"use strict";

(function (root) {
    const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;
    const passes = (count) => plural(count, "passata", "passate");
    const comparisons = (count) => plural(count, "confronto", "confronti");
    const exchanges = (count) => plural(count, "scambio", "scambi");
    // A letter or a word named in a sentence is quoted, so that "e" is never read as "and".
    const quoted = (letters) => `\u00ab${letters}\u00bb`;
    const spelt = (letters) => Array.from(letters, quoted).join(" ");

    // The lines of bubble_sort_watched, each known by what it says: [pattern, role, gloss]. A
    // line that none of them matches is refused, so that a change to the sort is a change here
    // too. Roles name what a frame marks; a statement's later lines take its first line's role.
    const LINES = [
        [/^void bubble_sort_watched\(/, "signature",
         "La funzione riceve le lettere (characters), quante sono (length) e chi guarda i " +
         "passi (watcher)."],
        [/^\{$/, "open", "Inizio della funzione."],
        [/^ +bool exchanged = true;$/, "start",
         "exchanged dice se una passata ha fatto scambi: parte da true, perch\u00e9 la prima " +
         "passata si faccia."],
        [/^ +std::ptrdiff_t bound = static_cast<std::ptrdiff_t>\(length\) - 1;$/, "start",
         "bound \u00e8 l'ultima posizione che la passata raggiunge: all'inizio l'ultima lettera " +
         "(si conta da 0)."],
        [/^ +while \(exchanged && bound > 0\) \{$/, "while",
         "Un'altra passata, se l'ultima ha fatto scambi e resta almeno una coppia da confrontare."],
        [/^ +exchanged = false;$/, "pass", "Inizia una passata: per ora nessuno scambio."],
        [/^ +for \(std::ptrdiff_t i = 0; i < bound; i\+\+\) \{$/, "for",
         "i va da 0 a bound escluso: a ogni giro si guarda la coppia di lettere in i e in i + 1."],
        [/^ +bool out_of_order = static_cast<unsigned char>\(characters\[i \+ 1\]\) <$/, "compare",
         "La lettera in i + 1 viene prima di quella in i? Allora la coppia \u00e8 fuori ordine " +
         "(le lettere si confrontano dai loro codici)."],
        [/^ +if \(out_of_order\) \{$/, "if",
         "Solo se la coppia \u00e8 fuori ordine, le due lettere si scambiano:"],
        [/^ +char lower = characters\[i \+ 1\];$/, "exchange",
         "si mette da parte la lettera in i + 1, la pi\u00f9 bassa,"],
        [/^ +characters\[i \+ 1\] = characters\[i\];$/, "exchange",
         "al suo posto va la lettera in i, la pi\u00f9 alta,"],
        [/^ +characters\[i\] = lower;$/, "exchange",
         "e in i va la pi\u00f9 bassa: scambio fatto."],
        [/^ +exchanged = true;$/, "flag", "Si ricorda che questa passata ha fatto uno scambio."],
        [/^ +tell\(.*BUBBLE_SORT_COMPARISON/, "tell",
         "Il programma dice a chi guarda (qui, il pannello) il confronto appena fatto."],
        [/^ +tell\(.*BUBBLE_SORT_PASS_END/, "tell",
         "Il programma dice a chi guarda che la passata \u00e8 finita."],
        [/^ +bound--;$/, "bound",
         "La lettera pi\u00f9 alta della passata \u00e8 arrivata al suo posto: la prossima " +
         "passata si ferma una posizione prima."],
        [/^ +\}$/, "close", null],
        [/^\}$/, "end", "Fine della funzione: le lettere sono in ordine."],
    ];
    // What a closing brace ends, by the role of the line that opened its block.
    const CLOSES = {
        if: "Fine dell'if.",
        for: "Fine del giro del for: si torna alla sua prova, con i cresciuto di 1.",
        while: "Fine della passata: si torna alla prova del while.",
    };
    // A line that ends this way goes on in the next.
    const continues = (text) => /[,<>=+\-*/&|(]$/.test(text);

    // The lines shown, with their glosses, and the indexes of each role's lines.
    function codeOf(source) {
        const code = [];
        const roles = {};
        const open = [];
        let role = null;
        let gloss = null;
        source.code.forEach(([number, text], at) => {
            if (!(at > 0 && continues(source.code[at - 1][1]))) {
                const known = LINES.find(([pattern]) => pattern.test(text));
                if (!known)
                    throw new Error(`a line of bubble_sort_watched that the panel does not know: ` +
                                    `${number}: ${text.trim()}`);
                [, role, gloss] = known;
                if (role === "close") {
                    gloss = CLOSES[open.pop()];
                    if (!gloss)
                        throw new Error(`line ${number} closes a block that the panel does not know`);
                }
                if (text.endsWith("{") && role !== "open")
                    open.push(role);
            }
            code.push({ number, text, gloss });
            (roles[role] = roles[role] || []).push(at);
        });
        for (const needed of ["start", "while", "pass", "for", "compare", "if", "exchange", "flag",
                              "bound", "end"]) {
            if (!roles[needed])
                throw new Error(`bubble_sort_watched has no line that the panel shows as "${needed}"`);
        }
        return { code, roles };
    }

    // What a row says to a screen reader: its letters, the pair compared and the part in place.
    function rowSaid(marked) {
        const parts = [spelt(marked.map((l) => l.letter).join(""))];
        const pair = marked.filter((l) => l.pair);
        if (pair.length)
            parts.push(`confrontate ${quoted(pair[0].letter)} e ${quoted(pair[1].letter)}` +
                       (pair[0].exchanged ? ", scambiate" : ""));
        const placed = marked.filter((l) => l.placed);
        if (placed.length === marked.length)
            parts.push("tutte al loro posto");
        else if (placed.length)
            parts.push(`al loro posto: ${placed.map((l) => quoted(l.letter)).join(" ")}`);
        return `${parts.join("; ")}.`;
    }

    function row(label, letters, marks) {
        const marked = Array.from(letters, (letter, at) => ({
            letter,
            pair: marks.pair !== undefined && (at === marks.pair || at === marks.pair + 1),
            exchanged: Boolean(marks.exchanged) && (at === marks.pair || at === marks.pair + 1),
            placed: Boolean(marks.all) || (marks.from !== undefined && at >= marks.from),
        }));
        return { label, said: rowSaid(marked), letters: marked };
    }

    // The word as it was before a step: a comparison that exchanged swaps its pair back.
    function before(step) {
        if (!step.exchanged)
            return step.letters;
        const letters = Array.from(step.letters);
        [letters[step.first], letters[step.second]] = [letters[step.second], letters[step.first]];
        return letters.join("");
    }

    // Why a pair is exchanged or not, from its letters as they were.
    function why(first, second) {
        if (first > second)
            return `${quoted(first)} viene dopo ${quoted(second)}, quindi si scambiano.`;
        if (first === second)
            return `${quoted(first)} e ${quoted(second)} sono uguali, quindi restano dove sono.`;
        return `${quoted(first)} viene prima di ${quoted(second)}, quindi restano dove sono.`;
    }

    // The frames that each kind of step makes; a kind that the header names and this lacks is
    // refused, never shown as another.
    const SHOWN = {
        comparison(step, at, walk) {
            const label = `Passata ${step.pass + 1}`;
            const of = `Passata ${step.pass + 1} di ${walk.totalPasses}`;
            const was = before(step);
            const [first, second] = [was[step.first], was[step.second]];
            if (walk.passBegins) {
                walk.passBegins = false;
                walk.current = row(label, was, { from: step.bound + 1 });
                walk.frame(at, ...(step.pass > 0 ? ["bound"] : []), "while", "pass", {
                    sentence: `${of}: si confrontano le lettere vicine, dalla posizione 1 alla ` +
                              `${step.bound + 1}.`,
                    said: `passata ${step.pass + 1}`,
                });
            }
            walk.comparisons++;
            walk.current = row(label, was, { pair: step.first, from: step.bound + 1 });
            walk.frame(at, "for", "compare", {
                sentence: `${of}: confronto ${quoted(first)} e ${quoted(second)}: ${quoted(first)} ` +
                          `viene dopo ${quoted(second)}?`,
                said: `${quoted(first)} dopo ${quoted(second)}?`,
                question: { exchange: step.exchanged, why: why(first, second) },
            });
            let outcome = `${quoted(first)} viene prima di ${quoted(second)}: nessuno scambio.`;
            if (step.exchanged) {
                walk.exchanges++;
                walk.exchangedInPass++;
                outcome = `${quoted(first)} viene dopo ${quoted(second)}: scambio.`;
            } else if (first === second) {
                outcome = `${quoted(first)} e ${quoted(second)} sono uguali: nessuno scambio.`;
            }
            walk.current = row(label, step.letters, { pair: step.first, exchanged: step.exchanged,
                                                      from: step.bound + 1 });
            walk.frame(at, "if", ...(step.exchanged ? ["exchange", "flag"] : []), {
                sentence: `${of}: ${outcome}`,
                said: step.exchanged ? "scambio" : "nessuno scambio",
            });
        },
        "pass-end"(step, at, walk) {
            const pass = step.pass + 1;
            walk.current = row(`Passata ${pass}`, step.letters, { from: step.bound });
            walk.frame(at, "for", {
                sentence: step.exchanged
                    ? `Fine della passata ${pass}: ${exchanges(walk.exchangedInPass)}; ` +
                      `${quoted(step.letters[step.bound])} \u00e8 al suo posto.`
                    : `Fine della passata ${pass}: nessuno scambio.`,
                said: `fine passata ${pass}`,
            });
            walk.ended.push(walk.current);
            walk.current = null;
            walk.passBegins = true;
            walk.exchangedInPass = 0;
        },
    };

    function walkthrough(word, steps, source) {
        const { code, roles } = codeOf(source);
        steps.forEach((step, at) => {
            if (!source.kinds.includes(step.kind))
                throw new Error(`step ${at + 1} is of a kind that the sort does not name: ` +
                                JSON.stringify(step.kind));
            if (!Object.prototype.hasOwnProperty.call(SHOWN, step.kind))
                throw new Error(`step ${at + 1} is of a kind that the panel cannot show: ` +
                                JSON.stringify(step.kind));
        });
        const result = steps.length ? steps[steps.length - 1].letters : word;
        const last = steps[steps.length - 1];
        const walk = {
            totalPasses: steps.filter((step) => step.kind === "pass-end").length,
            comparisons: 0, exchanges: 0, exchangedInPass: 0, passBegins: true,
            first: row("Parola", word, steps.length ? {} : { all: true }), ended: [],
            current: null, frames: [],
            // A frame made by the step at, marking the lines of the roles given.
            frame(at, ...marks) {
                const told = marks.pop();
                this.frames.push({
                    sentence: told.sentence, said: told.said, question: told.question || null,
                    counts: `Finora: ${comparisons(this.comparisons)}, ` +
                            `${exchanges(this.exchanges)}.`,
                    rows: [this.first, ...this.ended, ...(this.current ? [this.current] : [])],
                    lines: marks.flatMap((role) => roles[role]).sort((a, b) => a - b),
                    step: at,
                });
            },
        };
        walk.frame(0, "start", {
            sentence: `Parola da ordinare: ${quoted(word)}.` + (steps.length ? "" :
                      " Ha una sola lettera, quindi non serve nessuna passata."),
            said: `parola ${quoted(word)}`,
        });
        steps.forEach((step, at) => SHOWN[step.kind](step, at, walk));
        let reason = "Con una sola lettera non c'\u00e8 nessuna coppia da confrontare";
        if (last && !last.exchanged)
            reason = `Nella passata ${last.pass + 1} non c'\u00e8 stato nessuno scambio, quindi ` +
                     "le lettere sono in ordine";
        else if (last)
            reason = "Non resta nessuna coppia da confrontare";
        if (walk.ended.length)
            walk.ended[walk.ended.length - 1] = row(walk.ended[walk.ended.length - 1].label,
                                                    result, { all: true });
        walk.frame(steps.length, ...(steps.length ? ["bound"] : []), "while", "end", {
            sentence: `${reason}: l'ordinamento \u00e8 finito. Risultato: ${quoted(result)}.`,
            said: `finito: ${quoted(result)}`,
        });
        const frames = walk.frames.map((frame, at) =>
            ({ count: `Passo ${at + 1} di ${walk.frames.length}`, ...frame }));

        let summary = `${quoted(word)} diventa ${quoted(result)}: ${passes(walk.totalPasses)}, ` +
                      `${comparisons(walk.comparisons)}, ${exchanges(walk.exchanges)}.`;
        if (!last)
            summary += " Con una sola lettera non serve nessuna passata.";
        else if (!last.exchanged)
            summary += ` Si ferma dopo la passata ${last.pass + 1}, che non ha fatto scambi.`;
        else
            summary += ` Si ferma dopo la passata ${last.pass + 1}: non resta nessuna coppia ` +
                       "da confrontare.";
        return { word, result, passes: walk.totalPasses, comparisons: walk.comparisons,
                 exchanges: walk.exchanges, summary, code, frames };
    }

    // The guess: what the page says to an answer ("scambio?": yes is true), and at the end.
    function verdict(question, answer) {
        return `${answer === question.exchange ? "Giusto" : "Sbagliato"}: ${question.why}`;
    }

    function tally(right, asked) {
        return `Hai indovinato ${plural(right, "risposta", "risposte")} su ${asked}.`;
    }

    const SortPanel = { walkthrough, verdict, tally, kindsShown: Object.keys(SHOWN) };
    if (typeof module === "object" && module.exports)
        module.exports = SortPanel;
    else
        root.SortPanel = SortPanel;
})(this);
