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
// web/sort_player.js shows them).
// Texts are ASCII, their accents escaped, so that no host's charset garbles them.
"use strict";

const ENDED = "Il programma \u00e8 terminato.";
const LOADING = "Caricamento\u2026";
const FAILED = "Impossibile avviare il programma";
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
        run.handOver(field.value, "\n");
        return true;
    }
    if ((key === "ArrowUp" || key === "ArrowDown") && is_plain(event) && !event.shiftKey) {
        run.recall(key === "ArrowUp" ? -1 : 1);
        return true;
    }
    if ((key === "Escape" && is_plain(event)) ||
        (event.ctrlKey && !event.altKey && !event.metaKey && key.toLowerCase() === "u")) {
        run.erase();
        return true;
    }
    if (event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
        if (key.toLowerCase() === "c") {
            const selected = field.selectionStart !== field.selectionEnd ||
                String(window.getSelection()) !== "";
            if (selected)
                return false;
            run.interrupt();
            return true;
        }
        if (key.toLowerCase() === "d") {
            if (field.value === "")
                run.endInput();
            else
                run.handOver(field.value, "");
            return true;
        }
    }
    return false;
}

// A test may set window.bubbleSortTap before the page loads, to see each run's start and every
// byte that the program writes; without it the page keeps nothing of what was written.
function start(focus) {
    const output = document.getElementById("output");
    const field = document.getElementById("line");
    const form = document.getElementById("console");
    const ended = document.getElementById("ended");
    const listening = new AbortController();
    const on = (target, type, handler) =>
        target.addEventListener(type, handler, { signal: listening.signal });
    output.textContent = "";
    hidePanel();
    ended.hidden = true;
    field.hidden = false;
    field.value = "";
    fitField(field);
    showStatus(LOADING);
    const tap = window.bubbleSortTap;
    if (tap)
        tap.start();
    let screen = null;
    let lines = PageConsole.queue();
    let history = PageConsole.history();
    let reader = null;   // the program's read, waiting for a line
    let keyWaiter = null;
    let over = false;
    window.bubbleSort = { running: true, reading: () => reader !== null };

    // A new text of its own for every write, so that a screen reader reads each once.
    function show(text) {
        if (text)
            output.append(text);
        if (document.activeElement === field)
            field.scrollIntoView({ block: "nearest" });
    }

    function wake() {
        if (reader && lines.length > 0) {
            const waiting = reader;
            reader = null;
            waiting();
        }
    }

    const run = {
        field,
        // The line goes to the program, as a terminal echoes it: on the screen after the output.
        handOver(text, end) {
            history = PageConsole.remember(history, text);
            field.value = "";
            fitField(field);
            show(PageConsole.shown(text + end));
            lines = PageConsole.hand(lines, encoder.encode(text + end));
            wake();
        },
        endInput() {
            lines = PageConsole.hand(lines, new Uint8Array(0));
            wake();
        },
        recall(step) {
            const recalled = PageConsole.recall(history, step, field.value);
            history = recalled.history;
            field.value = recalled.text;
            field.setSelectionRange(field.value.length, field.value.length);
            fitField(field);
        },
        erase() {
            field.value = "";
            fitField(field);
        },
        interrupt() {
            show(PageConsole.shown(field.value) + "^C\n");
            finish();
        },
    };

    function endKeyWait() {
        const waiter = keyWaiter;
        keyWaiter = null;
        lines = PageConsole.queue();
        field.value = "";
        fitField(field);
        waiter();
    }

    on(document, "keydown", (event) => {
        if (over)
            return;
        if (keyWaiter) {
            if (PageConsole.endsKeyWait(event.key)) {
                event.preventDefault();
                endKeyWait();
            }
            return;
        }
        if (event.target === field && consoleKeys(run, event))
            event.preventDefault();
    });
    // An on-screen keyboard or dictation may give text without a key.
    on(field, "beforeinput", (event) => {
        if (keyWaiter) {
            event.preventDefault();
            endKeyWait();
        }
    });
    on(field, "input", () => fitField(field));
    // A keyboard that gives no Enter key still submits the form.
    on(form, "submit", (event) => {
        event.preventDefault();
        if (!keyWaiter)
            run.handOver(field.value, "\n");
    });
    // A paste with line breaks hands over each line it ends, as typed.
    on(field, "paste", (event) => {
        const text = event.clipboardData && event.clipboardData.getData("text/plain");
        if (keyWaiter || !text || !/[\r\n]/.test(text))
            return;
        event.preventDefault();
        const paste = PageConsole.pasted(field.value, field.selectionStart, field.selectionEnd, text);
        for (const line of paste.lines)
            run.handOver(line, "\n");
        if (!over && !keyWaiter) {
            field.value = paste.value;
            field.setSelectionRange(paste.caret, paste.caret);
            fitField(field);
        }
    });
    // A tap on the console gives the field the keyboard, unless it selected text to copy.
    on(form, "click", () => {
        if (keyWaiter) {
            endKeyWait();
            return;
        }
        if (String(window.getSelection()) === "" && document.activeElement !== field)
            field.focus({ preventScroll: true });
    });

    function finish() {
        if (over)
            return;
        over = true;
        listening.abort();
        window.removeEventListener("error", failed);
        window.removeEventListener("unhandledrejection", failed);
        if (screen)
            show(PageConsole.render(screen, new Uint8Array(0), true).text);
        const hadFocus = document.activeElement === field;
        field.hidden = true;
        window.bubbleSort.running = false;
        ended.hidden = false;
        if (hadFocus || mayTakeFocus())
            ended.querySelector("button").focus();
    }
    // The page tells what went wrong itself, so the browser need not report it again.
    function failed(event) {
        if (event instanceof Event)
            event.preventDefault();
        if (over)
            return;
        const error = event && "reason" in event ? event.reason : event && event.error || event;
        showStatus(failure(error));
        finish();
    }
    if (typeof createBubbleSort !== "function" || typeof createBubbleSort.module !== "string") {
        failed(new Error("bubble-sort.js non \u00e8 stato caricato."));
        return;
    }
    window.addEventListener("error", failed);
    window.addEventListener("unhandledrejection", failed);
    const terminal = {
        // The program names its clear before it writes.
        clearedBy(bytes) {
            screen = PageConsole.screen(bytes);
        },
        async read(size) {
            while (lines.length === 0)
                await new Promise((resolve) => { reader = resolve; });
            const taken = PageConsole.take(lines, size);
            lines = taken.queue;
            return taken.bytes;
        },
        // The key wait is the program's last step: what it does after the key (a line feed, and
        // sending what it holds) runs on, without waiting, before the page's next task.
        key: () => new Promise((resolve) => {
            keyWaiter = () => {
                resolve();
                setTimeout(finish, 0);
            };
            // What was typed ahead is the key.
            if (lines.length > 0 || field.value !== "")
                endKeyWait();
        }),
        write(bytes) {
            showStatus("");
            if (tap)
                tap.write(bytes);
            const rendered = PageConsole.render(screen, bytes);
            screen = rendered.screen;
            if (rendered.clear)
                output.textContent = "";
            show(rendered.text);
        },
    };
    // Each sort's steps, as the program's sort reports them, shown when it is over.
    let word = "";
    let steps = [];
    const latin1 = new TextDecoder("latin1");
    const sortWatch = {
        begin(letters) {
            word = latin1.decode(letters);
            steps = [];
        },
        step(step) {
            steps.push({ ...step, letters: latin1.decode(step.letters) });
        },
        end() {
            if (!over)
                showSort(word, steps);
        },
    };
    createBubbleSort({
        terminal,
        sortWatch,
        instantiateWasm(imports, receive) {
            compiledModule()
                .then((module) => WebAssembly.instantiate(module, imports)
                    .then((instance) => receive(instance, module)))
                .catch(failed);
            return {};
        },
        onAbort: failed,
    }).catch(failed);
    if (focus)
        field.focus({ preventScroll: true });
}

// The field is as wide as what it holds, and at least a word's width, so that it follows the
// prompt on its line and moves to the next only when the line is full.
function fitField(field) {
    field.style.width = `${Math.max(11, field.value.length + 2)}ch`;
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
