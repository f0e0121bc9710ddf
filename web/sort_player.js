// The panel's player, beside its model (web/sort_panel.js): one walkthrough of a sort at a time,
// a step of it shown, and the buttons and the pace that step through it. The page (web/page.js)
// hands it each word's walkthrough with showPanel, takes it away with hidePanel, and calls
// startPanel once, when the page has loaded.
// Texts are ASCII, their accents escaped, as everywhere in the page.
"use strict";

// The panel: one walkthrough of a sort at a time, a step of it shown, and a player that steps on
// at the pace chosen.
const panel = { walk: null, at: 0, timer: null };

function stopPlaying() {
    if (panel.timer !== null)
        clearInterval(panel.timer);
    panel.timer = null;
    document.getElementById("sort-play").textContent = "Riproduci";
}

function hidePanel() {
    stopPlaying();
    panel.walk = null;
    document.getElementById("sort").hidden = true;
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

function showFrame(at) {
    const frames = panel.walk.frames;
    panel.at = Math.max(0, Math.min(frames.length - 1, at));
    const frame = frames[panel.at];
    const rows = frame.rows.map((row) => {
        const item = document.createElement("li");
        const label = document.createElement("span");
        label.className = "sort-label";
        label.textContent = row.label;
        item.append(label, " ", ...row.letters.map(letterOf));
        return item;
    });
    document.getElementById("sort-rows").replaceChildren(...rows);
    document.getElementById("sort-count").textContent = frame.count;
    document.getElementById("sort-sentence").textContent = frame.sentence;
    const first = panel.at === 0;
    const last = panel.at === frames.length - 1;
    document.getElementById("sort-first").disabled = first;
    document.getElementById("sort-back").disabled = first;
    document.getElementById("sort-forward").disabled = last;
    document.getElementById("sort-last").disabled = last;
    document.getElementById("sort-play").disabled = frames.length === 1;
    // A button that the last press disabled hands the focus to its opposite, so that keys
    // stepping through the sort never lose their place.
    const focused = document.activeElement;
    if (focused && focused.disabled)
        document.getElementById(first ? "sort-forward" : "sort-back").focus();
    if (last)
        stopPlaying();
}

// A new word's sort replaces the last one, shown from its first step.
function showPanel(walk) {
    stopPlaying();
    panel.walk = walk;
    document.getElementById("sort-summary").textContent = walk.summary;
    document.getElementById("sort").hidden = false;
    showFrame(0);
}

function play() {
    if (panel.timer !== null) {
        stopPlaying();
        return;
    }
    if (panel.at === panel.walk.frames.length - 1)
        showFrame(0);
    // Named for what it does next, so it is a plain button, not a toggle.
    document.getElementById("sort-play").textContent = "Pausa";
    panel.timer = setInterval(() => showFrame(panel.at + 1),
                              Number(document.getElementById("sort-pace").value));
}

function startPanel() {
    const go = { "sort-first": () => 0, "sort-back": () => panel.at - 1,
                 "sort-forward": () => panel.at + 1,
                 "sort-last": () => panel.walk.frames.length - 1 };
    for (const [id, to] of Object.entries(go)) {
        document.getElementById(id).addEventListener("click", () => {
            stopPlaying();
            showFrame(to());
        });
    }
    document.getElementById("sort-play").addEventListener("click", play);
    // A new pace takes effect at once while playing.
    document.getElementById("sort-pace").addEventListener("change", () => {
        if (panel.timer !== null) {
            stopPlaying();
            play();
        }
    });
}
