// The page's side of the program: its output as text in the page, the word typed in a real text
// field on the prompt's line, and the page's loader, notices and new start. The console's rules
// (the screen, the lines handed over, the history, the key wait) are web/console.js's.
//
// The field keeps every input method and the browser's own editing; the page adds a console's
// few keys: Enter hands the line over, Up and Down recall this run's lines, Esc and Ctrl-U erase
// the line, Ctrl-C ends the program (with text selected, the browser copies it), Ctrl-D on an
// empty line ends the input and on a typed one hands it over as it is. What is typed while the
// program is busy waits for its next read. At the closing screen one key, or a tap, ends the
// wait. Beside the output, the panel shows the sort at work on each word, step by step, from the
// steps that the program's own sort reports (web/sort_panel.js makes its rows and sentences,
// web/sort_player.js shows them). For the teacher, ready words fill the field for the pupil to
// send, and a large mode sets output and panel side by side across a projector's screen.
// Texts are ASCII, their accents escaped, so that no host's charset garbles them.
"use strict";

const ENDED = "Il programma \u00e8 terminato.";
const LOADING = "Caricamento\u2026";
const FAILED = "Impossibile avviare il programma";
const NO_WEBASSEMBLY = "questo browser non esegue WebAssembly, che gli serve: forse \u00e8 " +
    "disattivato nelle impostazioni.";
const encoder = new TextEncoder();

// The program's module, compiled once for the page: every run is a new instance of it, so a
// new start needs no network.
let compiled = null;
function compiledModule() {
    if (!compiled) {
        const text = atob(createBubbleSort.module);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; i++)
            bytes[i] = text.charCodeAt(i);
        compiled = WebAssembly.compile(bytes);
    }
    return compiled;
}

function showStatus(text) {
    const status = document.getElementById("status");
    status.textContent = text;
    status.hidden = !text;
}

function failure(error) {
    const reason = error && error.message ? error.message : String(error);
    return `${FAILED}: ${reason}`;
}

// What stopped the program: an error, a promise's reason, or what the module's abort gives,
// which may be a plain string.
function reasonOf(event) {
    if (typeof PromiseRejectionEvent === "function" && event instanceof PromiseRejectionEvent)
        return event.reason;
    if (event instanceof ErrorEvent)
        return event.error || event.message;
    return event;
}

// The page takes the focus only when it was opened to be used: on its own, or in a frame that
// already has it; never from a host page where someone is typing.
function mayTakeFocus() {
    return window.top === window || document.hasFocus();
}

const is_plain = (event) => !event.altKey && !event.metaKey && !event.ctrlKey;

// The field's keys while the program waits for a line, or may soon: each returns true when it
// handled the key.
function consoleKeys(run, event) {
    const field = run.field;
    const key = event.key;
    if (event.isComposing || event.keyCode === 229)
        return false;
    if (key === "Enter" && !event.altKey && !event.metaKey && !event.ctrlKey) {
        handOver(run, field.value, "\n");
        return true;
    }
    if ((key === "ArrowUp" || key === "ArrowDown") && is_plain(event) && !event.shiftKey) {
        recall(run, key === "ArrowUp" ? -1 : 1);
        return true;
    }
    if ((key === "Escape" && is_plain(event)) ||
        (event.ctrlKey && !event.altKey && !event.metaKey && key.toLowerCase() === "u")) {
        erase(run);
        return true;
    }
    if (event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
        if (key.toLowerCase() === "c") {
            const selected = field.selectionStart !== field.selectionEnd ||
                String(window.getSelection()) !== "";
            if (selected)
                return false;
            interrupt(run);
            return true;
        }
        if (key.toLowerCase() === "d") {
            if (field.value === "")
                endInput(run);
            else
                handOver(run, field.value, "");
            return true;
        }
    }
    return false;
}

// One run of the program: the page's parts that it uses, its screen, the lines handed to it and
// not yet read, this run's history, and the read or key wait in progress. focus: whether the
// field takes the focus as the run starts.
function newRun(focus) {
    return {
        output: document.getElementById("output"),
        field: document.getElementById("line"),
        form: document.getElementById("console"),
        ended: document.getElementById("ended"),
        listening: new AbortController(),
        tap: window.bubbleSortTap,
        focus,
        shown: false,
        screen: null,
        lines: PageConsole.queue(),
        history: PageConsole.history(),
        reader: null,   // the program's read, waiting for a line
        keyWaiter: null,
        over: false,
        failed: null,
    };
}

// Until the program's first text the console takes no room, and it then takes the loading
// notice's place, so that nothing on the page moves; its field may have the focus all the while,
// and what is typed in it then is kept for the program.
function clearPage(run) {
    run.output.textContent = "";
    hidePanel();
    showWayToThePanel(false);
    run.ended.hidden = true;
    run.form.classList.add("loading");
    run.form.hidden = false;
    run.field.hidden = false;
    run.field.value = "";
    fitField(run.field);
    showStatus(LOADING);
}

// A new text of its own for every write, so that a screen reader reads each once. The field
// stays in view as it moves down.
function show(run, text) {
    if (text)
        run.output.append(text);
    if (document.activeElement === run.field)
        run.field.scrollIntoView({ block: "nearest" });
}

// When the program waits for the pupil, the way to the panel below the field is in view too.
function showTheWay(run) {
    const way = document.getElementById("to-sort");
    if (document.activeElement === run.field && !way.hidden)
        way.scrollIntoView({ block: "nearest" });
}

function wake(run) {
    if (run.reader && run.lines.length > 0) {
        const waiting = run.reader;
        run.reader = null;
        waiting();
    }
}

// The line goes to the program, as a terminal echoes it: on the screen after the output.
function handOver(run, text, end) {
    run.history = PageConsole.remember(run.history, text);
    run.field.value = "";
    fitField(run.field);
    show(run, PageConsole.shown(text + end));
    run.lines = PageConsole.hand(run.lines, encoder.encode(text + end));
    wake(run);
}

function endInput(run) {
    run.lines = PageConsole.hand(run.lines, new Uint8Array(0));
    wake(run);
}

function recall(run, step) {
    const recalled = PageConsole.recall(run.history, step, run.field.value);
    run.history = recalled.history;
    run.field.value = recalled.text;
    run.field.setSelectionRange(run.field.value.length, run.field.value.length);
    fitField(run.field);
}

function erase(run) {
    run.field.value = "";
    fitField(run.field);
}

function interrupt(run) {
    show(run, PageConsole.shown(run.field.value) + "^C\n");
    finish(run);
}

function endKeyWait(run) {
    const waiter = run.keyWaiter;
    run.keyWaiter = null;
    run.lines = PageConsole.queue();
    erase(run);
    waiter();
}

// The line sent by the form, as keyboards without an Enter key send it.
function submitted(run) {
    if (!run.keyWaiter)
        handOver(run, run.field.value, "\n");
}

// The keys, taps, pastes and submits of one run, until it is over.
function listen(run) {
    const { field, form } = run;
    const on = (target, type, handler) =>
        target.addEventListener(type, handler, { signal: run.listening.signal });
    on(document, "keydown", (event) => {
        if (run.over)
            return;
        if (run.keyWaiter) {
            if (PageConsole.endsKeyWait(event.key)) {
                event.preventDefault();
                endKeyWait(run);
            }
            return;
        }
        if (event.target === field && consoleKeys(run, event))
            event.preventDefault();
    });
    // An on-screen keyboard or dictation may give text without a key.
    on(field, "beforeinput", (event) => {
        if (run.keyWaiter) {
            event.preventDefault();
            endKeyWait(run);
        }
    });
    on(field, "input", () => fitField(field));
    // A keyboard that gives no Enter key submits the form, and the browser presses the form's
    // submit button for it: the press is taken, and the form never goes, for a sandboxed frame
    // without allow-forms refuses a form that goes.
    on(form, "submit", (event) => {
        event.preventDefault();
        submitted(run);
    });
    // A paste with line breaks hands over each line it ends, as typed.
    on(field, "paste", (event) => {
        const text = event.clipboardData && event.clipboardData.getData("text/plain");
        if (run.keyWaiter || !text || !/[\r\n]/.test(text))
            return;
        event.preventDefault();
        const paste = PageConsole.pasted(field.value, field.selectionStart, field.selectionEnd, text);
        for (const line of paste.lines)
            handOver(run, line, "\n");
        if (!run.over && !run.keyWaiter) {
            field.value = paste.value;
            field.setSelectionRange(paste.caret, paste.caret);
            fitField(field);
        }
    });
    // A tap on the console gives the field the keyboard, unless it selected text to copy.
    on(form, "click", (event) => {
        if (event.target.id === "send") {
            event.preventDefault();
            submitted(run);
            return;
        }
        if (run.keyWaiter) {
            endKeyWait(run);
            return;
        }
        if (String(window.getSelection()) === "" && document.activeElement !== field)
            field.focus({ preventScroll: true });
    });
}

function finish(run) {
    if (run.over)
        return;
    run.over = true;
    run.listening.abort();
    window.removeEventListener("error", run.failed);
    window.removeEventListener("unhandledrejection", run.failed);
    if (run.screen)
        show(run, PageConsole.render(run.screen, new Uint8Array(0), true).text);
    const hadFocus = document.activeElement === run.field;
    run.field.hidden = true;
    window.bubbleSort.running = false;
    run.ended.hidden = false;
    if (hadFocus || mayTakeFocus())
        run.ended.querySelector("button").focus();
}

// The page tells what went wrong itself, so the browser need not report it again.
function failed(run, event) {
    if (event instanceof Event)
        event.preventDefault();
    if (run.over)
        return;
    showStatus(failure(reasonOf(event)));
    finish(run);
}

// The program's text where the console shows it; its first takes the loading notice's place.
function written(run, bytes) {
    if (run.tap)
        run.tap.write(bytes);
    const rendered = PageConsole.render(run.screen, bytes);
    run.screen = rendered.screen;
    if (rendered.clear)
        run.output.textContent = "";
    if (!run.shown) {
        run.shown = true;
        showStatus("");
        run.form.classList.remove("loading");
    }
    show(run, rendered.text);
}

// The console as the program's module sees it.
function terminalOf(run) {
    return {
        // The program names its clear before it writes.
        clearedBy(bytes) {
            run.screen = PageConsole.screen(bytes);
        },
        async read(size) {
            while (run.lines.length === 0) {
                showTheWay(run);
                await new Promise((resolve) => { run.reader = resolve; });
            }
            const taken = PageConsole.take(run.lines, size);
            run.lines = taken.queue;
            return taken.bytes;
        },
        // The key wait is the program's last step: what it does after the key (a line feed, and
        // sending what it holds) runs on, without waiting, before the page's next task.
        key: () => new Promise((resolve) => {
            run.keyWaiter = () => {
                resolve();
                setTimeout(() => finish(run), 0);
            };
            // What was typed ahead is the key.
            if (run.lines.length > 0 || run.field.value !== "")
                endKeyWait(run);
        }),
        write: (bytes) => written(run, bytes),
    };
}

// Each sort's steps, as the program's sort reports them, shown when it is over.
function sortWatchOf(run) {
    let word = "";
    let steps = [];
    const latin1 = new TextDecoder("latin1");
    return {
        begin(letters) {
            word = latin1.decode(letters);
            steps = [];
        },
        step(step) {
            steps.push({ ...step, letters: latin1.decode(step.letters) });
        },
        end() {
            if (!run.over) {
                showSort(word, steps);
                showWayToThePanel(true);
            }
        },
    };
}

// Why the program cannot start here, or null when it can.
function cannotStart() {
    if (typeof createBubbleSort !== "function" || typeof createBubbleSort.module !== "string")
        return new Error("bubble-sort.js non \u00e8 stato caricato.");
    if (typeof WebAssembly !== "object")
        return new Error(NO_WEBASSEMBLY);
    return null;
}

function load(run) {
    createBubbleSort({
        terminal: terminalOf(run),
        sortWatch: sortWatchOf(run),
        instantiateWasm(imports, receive) {
            compiledModule()
                .then((module) => WebAssembly.instantiate(module, imports)
                    .then((instance) => receive(instance, module)))
                .catch(run.failed);
            return {};
        },
        onAbort: run.failed,
    }).catch(run.failed);
}

// A test may set window.bubbleSortTap before the page loads, to see each run's start and every
// byte that the program writes; without it the page keeps nothing of what was written.
function start(focus) {
    const run = newRun(focus);
    run.failed = (event) => failed(run, event);
    clearPage(run);
    if (run.tap)
        run.tap.start();
    window.bubbleSort = { running: true, reading: () => run.reader !== null };
    currentRun = run;
    listen(run);
    const reason = cannotStart();
    if (reason) {
        run.failed(reason);
        return;
    }
    window.addEventListener("error", run.failed);
    window.addEventListener("unhandledrejection", run.failed);
    load(run);
    if (run.focus)
        run.field.focus({ preventScroll: true });
}

// The field is as wide as what it holds, and at least a word's width, so that it follows the
// prompt on its line and moves to the next only when the line is full.
function fitField(field) {
    field.style.width = `${Math.max(11, field.value.length + 2)}ch`;
}

// The run that the teacher's ready words fill the field of.
let currentRun = null;

// A ready word goes in the field, as typed: the pupil sends it, and the program checks it.
function fillField(word) {
    const run = currentRun;
    if (!run || run.over || run.keyWaiter)
        return;
    run.field.value = word;
    run.field.setSelectionRange(word.length, word.length);
    fitField(run.field);
    run.field.focus();
}

function setLarge(large) {
    document.documentElement.classList.toggle("large", large);
    document.getElementById("large").setAttribute("aria-pressed", String(large));
}

// On a small screen the panel is below the output, and the field above it: while the panel's
// rows, or the field, are not all in view, a link leads to them and gives the focus to the panel,
// or to the field. Each link keeps its place when it hides.
function showWayToThePanel(shown) {
    document.getElementById("to-sort").hidden = !shown;
}

function startWays() {
    const ways = [["to-sort", "sort-rows", "sort"], ["to-field", "line", "line"]];
    document.getElementById("sort").tabIndex = -1;
    const observer = new IntersectionObserver((entries) => {
        for (const entry of entries) {
            const [way] = ways.find(([, watched]) => watched === entry.target.id);
            document.getElementById(way).classList.toggle("out-of-sight",
                                                          entry.intersectionRatio > 0.99);
        }
    }, { threshold: [0, 0.5, 1] });
    for (const [way, watched, target] of ways) {
        observer.observe(document.getElementById(watched));
        document.getElementById(way).addEventListener("click", (event) => {
            event.preventDefault();
            const to = document.getElementById(target);
            // The program over, its new start is where the field was.
            const focused = to.hidden ? document.querySelector("#ended button") : to;
            focused.scrollIntoView({ block: target === "sort" ? "start" : "center" });
            focused.focus({ preventScroll: true });
        });
    }
}

function startTeacher() {
    for (const button of document.querySelectorAll("#ready button"))
        button.addEventListener("click", () => fillField(button.dataset.word));
    const large = document.getElementById("large");
    large.addEventListener("click", () =>
        setLarge(large.getAttribute("aria-pressed") !== "true"));
}

window.addEventListener("load", () => {
    const missing = typeof PageConsole !== "object" ? "console.js"
        : typeof SortSource !== "object" ? "sort_source.js"
        : typeof SortPanel !== "object" ? "sort_panel.js"
        : typeof startPanel !== "function" ? "sort_player.js" : null;
    if (missing) {
        document.getElementById("line").hidden = true;
        showStatus(failure(new Error(`${missing} non \u00e8 stato caricato.`)));
        return;
    }
    const ended = document.getElementById("ended");
    startPanel();
    startWays();
    startTeacher();
    ended.querySelector("span").textContent = ENDED;
    const again = ended.querySelector("button");
    again.addEventListener("click", () => start(true));
    // A key held down since the key wait, auto-repeating, is not a fresh press of the button.
    again.addEventListener("keydown", (event) => {
        if (event.repeat)
            event.preventDefault();
    });
    start(mayTakeFocus());
});
