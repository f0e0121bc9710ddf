// The panel's player, beside its model (web/sort_panel.js): one walkthrough of a sort at a time,
// a frame of it shown with the sort's own lines of code, and the buttons, the pace and the
// guess that step through it. The page (web/page.js) hands it each word's steps with showSort,
// takes it away with hidePanel, and calls startPanel once, when the page has loaded.
//
// A screen reader hears the panel through one polite live region: the frame's sentence at each
// step taken by hand, and while playing only a short one, and only as often as a reader keeps
// up with (SAID_PER_SECOND); the rows and the code say the word, the marks and the lines run
// as text, at any frame. In the guess, each comparison waits for the pupil's "scambio?", yes or
// no, by button or by the keys S and N, says whether it was right and why, and the end counts
// the right answers.
// Texts are ASCII, their accents escaped, as everywhere in the page.
"use strict";

const panel = { walk: null, at: 0, timer: null, drawing: null, answers: new Map(), resume: false };
// About what a screen reader speaks in a second at its usual rate, with room to spare; and the
// most that may be said at once after a quiet while.
const SAID_PER_SECOND = 12;
const SAID_AT_ONCE = 20;
const speech = { credit: 0, at: 0, waiting: null };

const byId = (id) => document.getElementById(id);
const guessing = () => byId("sort-guess").checked;

// Says text in the live region: at once when stepping by hand; while playing, only what the
// reader has time for, dropped otherwise unless it must be said, which then waits its turn.
function say(text, { playing = false, must = false } = {}) {
    clearTimeout(speech.waiting);
    speech.waiting = null;
    const now = performance.now();
    if (playing) {
        speech.credit = Math.min(SAID_AT_ONCE,
                                 speech.credit + (now - speech.at) / 1000 * SAID_PER_SECOND);
        speech.at = now;
        if (text.length > speech.credit) {
            if (must) {
                const wait = (text.length - speech.credit) / SAID_PER_SECOND * 1000;
                speech.waiting = setTimeout(() => say(text, { playing, must }), wait);
            }
            return;
        }
        speech.credit -= text.length;
    }
    byId("sort-said").textContent = text;
}

function stopPlaying() {
    if (panel.timer !== null)
        clearInterval(panel.timer);
    panel.timer = null;
    byId("sort-play").textContent = "Riproduci";
}

function hidePanel() {
    stopPlaying();
    clearTimeout(panel.drawing);
    clearTimeout(speech.waiting);
    panel.walk = null;
    byId("sort").hidden = true;
}

function letterOf(letter) {
    const shown = document.createElement("span");
    shown.className = "sort-letter";
    shown.classList.toggle("sort-pair", letter.pair);
    shown.classList.toggle("sort-exchanged", letter.exchanged);
    shown.classList.toggle("sort-placed", letter.placed);
    shown.textContent = letter.letter;
    return shown;
}

// Text for a screen reader only, where the page shows the same by colour and shape.
function unseen(text) {
    const said = document.createElement("span");
    said.className = "sort-unseen";
    said.textContent = text;
    return said;
}

function rowOf(row) {
    const item = document.createElement("li");
    const label = document.createElement("span");
    label.className = "sort-label";
    label.textContent = row.label;
    const letters = document.createElement("span");
    letters.setAttribute("aria-hidden", "true");
    letters.append(...row.letters.map(letterOf));
    item.append(label, letters, unseen(`: ${row.said}`));
    return item;
}

function showCode(walk) {
    const lines = walk.code.map((line) => {
        const item = document.createElement("li");
        const number = document.createElement("span");
        number.className = "sort-line-number";
        number.textContent = line.number;
        const code = document.createElement("code");
        code.textContent = line.text;
        item.append(number, " ", code);
        return item;
    });
    byId("sort-code").replaceChildren(...lines);
}

function markLines(frame) {
    const lines = byId("sort-code").children;
    for (let at = 0; at < lines.length; at++) {
        const now = frame.lines.includes(at);
        lines[at].classList.toggle("sort-line-now", now);
        if (now)
            lines[at].setAttribute("aria-current", "step");
        else
            lines[at].removeAttribute("aria-current");
    }
    const code = panel.walk.code;
    const first = code[frame.lines[0]].number;
    const last = code[frame.lines[frame.lines.length - 1]].number;
    byId("sort-gloss-lines").textContent = first === last ? `Riga ${first}:` : `Righe ${first}-${last}:`;
    const glosses = [...new Set(frame.lines.map((at) => code[at].gloss).filter(Boolean))];
    byId("sort-gloss-text").textContent = ` ${glosses.join(" ")}`;
}

// The question of this frame that the pupil has still to answer, if any.
const unanswered = (at) => guessing() && panel.walk.frames[at].question !== null &&
                           !panel.answers.has(at);

function right() {
    let count = 0;
    for (const [at, answer] of panel.answers)
        count += answer === panel.walk.frames[at].question.exchange ? 1 : 0;
    return count;
}

// What the guess shows at a frame: the question waiting, the verdict on the answer just given,
// or the tally at the end.
function showGuess(frame) {
    const asking = unanswered(panel.at);
    byId("sort-ask").hidden = !asking;
    let verdict = "";
    const asked = panel.at - 1;
    if (guessing() && asked >= 0 && panel.answers.has(asked))
        verdict = SortPanel.verdict(panel.walk.frames[asked].question, panel.answers.get(asked));
    if (guessing() && panel.at === panel.walk.frames.length - 1 && panel.answers.size)
        verdict = SortPanel.tally(right(), panel.answers.size);
    byId("sort-verdict").textContent = verdict;
    return { asking, verdict };
}

function showFrame(at, { playing = false } = {}) {
    const frames = panel.walk.frames;
    panel.at = Math.max(0, Math.min(frames.length - 1, at));
    const frame = frames[panel.at];
    byId("sort-rows").replaceChildren(...frame.rows.map(rowOf));
    byId("sort-count").textContent = frame.count;
    byId("sort-sentence").textContent = frame.sentence;
    byId("sort-counts").textContent = frame.counts;
    markLines(frame);
    const { asking, verdict } = showGuess(frame);
    const first = panel.at === 0;
    const last = panel.at === frames.length - 1;
    byId("sort-first").disabled = first;
    byId("sort-back").disabled = first;
    byId("sort-forward").disabled = last || asking;
    byId("sort-last").disabled = last || asking;
    byId("sort-play").disabled = frames.length === 1 || asking;
    if (asking) {
        // Playing waits for the answer, and goes on after it.
        panel.resume = playing || panel.timer !== null;
        stopPlaying();
        say(`${frame.sentence} Scambio? S\u00ec o no.`);
    } else if (verdict) {
        say(playing ? verdict : `${verdict} ${frame.sentence}`, { playing, must: true });
    } else {
        say(playing ? frame.said : frame.sentence, { playing, must: last });
    }
    // A button that the last press disabled hands the focus on, so that keys stepping through
    // the sort never lose their place: to the answer when a question waits.
    const focused = document.activeElement;
    if (focused && focused.disabled)
        byId(asking ? "sort-yes" : first ? "sort-forward" : "sort-back").focus();
    if (last)
        stopPlaying();
}

function answer(exchange) {
    if (!panel.walk || !unanswered(panel.at))
        return;
    const hadFocus = byId("sort").contains(document.activeElement);
    panel.answers.set(panel.at, exchange);
    const resume = panel.resume;
    panel.resume = false;
    showFrame(panel.at + 1);
    if (hadFocus)
        byId(byId("sort-forward").disabled ? "sort-back" : "sort-forward").focus();
    if (resume)
        play();
}

// A new word's sort replaces the last one, shown from its first step, once the program waits:
// of many words typed at once, only the last is drawn. A step that the panel refuses is said on
// the console, and the panel stays away rather than show a wrong sort.
function showSort(word, steps) {
    clearTimeout(panel.drawing);
    panel.drawing = setTimeout(() => {
        let walk;
        try {
            walk = SortPanel.walkthrough(word, steps, SortSource);
        } catch (error) {
            hidePanel();
            console.error(`Il pannello non pu\u00f2 mostrare l'ordinamento: ${error.message}`);
            return;
        }
        showPanel(walk);
    });
}

function showPanel(walk) {
    stopPlaying();
    panel.walk = walk;
    panel.answers = new Map();
    panel.resume = false;
    byId("sort-summary").textContent = walk.summary;
    showCode(walk);
    byId("sort").hidden = false;
    showFrame(0);
}

function play() {
    if (panel.timer !== null) {
        stopPlaying();
        return;
    }
    if (panel.at === panel.walk.frames.length - 1)
        showFrame(0);
    speech.credit = 0;
    speech.at = performance.now();
    // Named for what it does next, so it is a plain button, not a toggle.
    byId("sort-play").textContent = "Pausa";
    panel.timer = setInterval(() => showFrame(panel.at + 1, { playing: true }),
                              Number(byId("sort-pace").value));
}

function startPanel() {
    const go = { "sort-first": () => 0, "sort-back": () => panel.at - 1,
                 "sort-forward": () => panel.at + 1,
                 "sort-last": () => panel.walk.frames.length - 1 };
    for (const [id, to] of Object.entries(go)) {
        byId(id).addEventListener("click", () => {
            stopPlaying();
            showFrame(to());
        });
    }
    byId("sort-play").addEventListener("click", play);
    // A new pace takes effect at once while playing.
    byId("sort-pace").addEventListener("change", () => {
        if (panel.timer !== null) {
            stopPlaying();
            play();
        }
    });
    byId("sort-yes").addEventListener("click", () => answer(true));
    byId("sort-no").addEventListener("click", () => answer(false));
    // S and N answer anywhere in the panel but in its pace list, where letters choose a pace.
    byId("sort").addEventListener("keydown", (event) => {
        if (event.altKey || event.ctrlKey || event.metaKey || event.target.tagName === "SELECT")
            return;
        const key = event.key.toLowerCase();
        if ((key === "s" || key === "n") && panel.walk && unanswered(panel.at)) {
            event.preventDefault();
            answer(key === "s");
        }
    });
    // The guess begins anew from the frame shown.
    byId("sort-guess").addEventListener("change", () => {
        panel.answers = new Map();
        if (panel.walk)
            showFrame(panel.at);
    });
}
