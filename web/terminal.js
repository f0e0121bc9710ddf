// The page's side of the program: an xterm.js terminal that types like a console. Its line mode
// (web/line_editor.js) edits the line as the Windows console and readline do, echoes other
// control keys as ^X, and hands the line over on Enter; Ctrl-D hands over what is typed so far
// (on an empty line, the end of input), Ctrl-C ends the program, and a paste is typed text.
// What is typed while the program is busy waits for its next read, as at a console. The key
// wait takes one key, unechoed: one typed ahead ends it at once.
"use strict";

const ENDED = "Il programma è terminato.";
let current = null;  // the line mode of the run on the page, which a resize concerns

function lineMode(term) {
    const mode = {
        typed: [],     // what was typed and not yet taken, in the pieces that onData gave
        lines: [],     // what was handed over and not yet read: byte arrays, an empty one the end
        reader: null,  // the program's read, waiting for a line
        keyWaiter: null,
        editing: false,  // the program waits for a line: what is typed goes to the line editor
        editor: LineEditor.start({ columns: term.cols }),
        column: 0,     // where the cursor is on its line, after the program's output
        shown: "",     // the output on the cursor's line, to show it again after a resize
        columns: term.cols,
        decoder: new TextDecoder(),
    };
    current = mode;

    function take() {
        if (mode.keyWaiter && mode.typed.length > 0) {
            mode.typed.shift();
            const waiter = mode.keyWaiter;
            mode.keyWaiter = null;
            waiter();
            return;
        }
        while (mode.editing && mode.lines.length === 0 && mode.typed.length > 0) {
            const result = LineEditor.feed(mode.editor, mode.typed.shift());
            mode.editor = result.state;
            if (result.echo)
                term.write(result.echo);
            if (result.interrupt) {
                mode.typed = [];
                mode.editing = false;
                term.write("\r\n");
                mode.column = 0;
                mode.shown = "";
                mode.ended();
                return;
            }
            if (result.rest)
                mode.typed.unshift(result.rest);
            if (result.line) {
                mode.lines.push(result.line);
                mode.column = result.state.column;
                mode.shown = "";
            }
        }
        if (mode.lines.length > 0 && mode.reader) {
            const reader = mode.reader;
            mode.reader = null;
            reader();
        }
    }

    mode.feed = (data) => {
        mode.typed.push(data);
        take();
    };

    mode.read = async (size) => {
        if (mode.lines.length === 0) {
            mode.editor = LineEditor.place(mode.editor, mode.column, term.cols);
            mode.editing = true;
            take();
            while (mode.lines.length === 0)
                await new Promise((resolve) => { mode.reader = resolve; });
            mode.editing = false;
        }
        const first = mode.lines[0];
        if (first.length <= size) {
            mode.lines.shift();
            return first;
        }
        mode.lines[0] = first.subarray(size);
        return first.subarray(0, size);
    };

    mode.write = (bytes) => {
        term.write(bytes);
        const text = mode.decoder.decode(bytes, { stream: true });
        mode.column = LineEditor.advance(mode.column, term.cols, text);
        // What a clear or a move of the cursor left behind is not written again.
        const feed = text.lastIndexOf("\n");
        mode.shown = (feed < 0 ? mode.shown + text : text.slice(feed + 1))
            .replace(/^[^]*\x1b\[[0-9;]*[HJf]/, "");
    };

    // xterm.js wraps the other lines anew for the new width, but not the cursor's: the line
    // is written again, from the output before it to the cursor in its place.
    mode.resize = (columns) => {
        if (columns === mode.columns)
            return;
        // Output that ends a row leaves the cursor on it, until the next character.
        const cell = mode.editing ? LineEditor.cursor(mode.editor) : mode.column;
        const rows = !mode.editing && cell > 0 && cell % mode.columns === 0
            ? cell / mode.columns - 1 : Math.floor(cell / mode.columns);
        mode.columns = columns;
        let again = "\r" + (rows > 0 ? `\x1b[${rows}A` : "") + "\x1b[J" + mode.shown;
        mode.column = LineEditor.advance(0, columns, mode.shown);
        if (mode.editing) {
            mode.editor = LineEditor.place(mode.editor, mode.column, columns);
            again += LineEditor.show(mode.editor);
        }
        term.write(again);
    };

    // The key wait is the program's last step: what it does after the key (a line feed, and
    // sending what it holds) runs on, without waiting, before the page's next task.
    mode.key = () => new Promise((resolve) => {
        mode.keyWaiter = () => {
            resolve();
            setTimeout(mode.ended, 0);
        };
        take();
    });

    return mode;
}

// Ctrl+C with text selected copies it, as Windows Terminal does, and Ctrl+V or Ctrl+Shift+V
// pastes, as do Ctrl+Insert and Shift+Insert: left to the browser, these keys give the copy and
// paste events that xterm.js takes. Without a selection, Ctrl+C is the interrupt.
function typeAsAConsole(term) {
    term.attachCustomKeyEventHandler((event) => {
        if (event.type !== "keydown" || event.altKey || event.metaKey)
            return true;
        if (event.key === "Insert" && event.shiftKey !== event.ctrlKey)
            return false;
        if (!event.ctrlKey)
            return true;
        const key = event.key.toLowerCase();
        if (key === "c" && (term.hasSelection() || event.shiftKey)) {
            setTimeout(() => term.clearSelection(), 0);
            return false;
        }
        return key !== "v";
    });
}

// The terminal takes the width of its box, and its height, at every resize and rotation.
function fitToWindow(term) {
    const fit = new FitAddon.FitAddon();
    term.loadAddon(fit);
    fit.fit();
    // The window's size, and the notices above and below, set the size of the terminal's box.
    new ResizeObserver(() => fit.fit()).observe(term.element.parentElement);
    term.onResize(({ cols }) => {
        if (current)
            current.resize(cols);
    });
}

const FAILED = "Impossibile avviare il programma";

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

// A test may set window.bubbleSortTap before the page loads, to see each run's start and every
// byte that the program writes; without it the page keeps nothing of what was written.
function start(term, ended) {
    term.reset();
    ended.hidden = true;
    showStatus("Caricamento…");
    const mode = lineMode(term);
    const tap = window.bubbleSortTap;
    if (tap)
        tap.start();
    window.bubbleSort = {
        running: true,
        // The program waits in a read with nothing typed for it.
        reading: () => mode.reader !== null,
    };
    const input = term.onData(mode.feed);
    let over = false;
    mode.ended = () => {
        if (over)
            return;
        over = true;
        input.dispose();
        window.removeEventListener("error", failed);
        window.removeEventListener("unhandledrejection", failed);
        window.bubbleSort.running = false;
        ended.hidden = false;
        ended.querySelector("button").focus();
    };
    // The page tells what went wrong itself, so the browser need not report it again.
    function failed(event) {
        if (event instanceof Event)
            event.preventDefault();
        if (over)
            return;
        const error = event && "reason" in event ? event.reason : event && event.error || event;
        showStatus(failure(error));
        mode.ended();
    }
    if (typeof createBubbleSort !== "function" || typeof createBubbleSort.module !== "string") {
        failed(new Error("bubble-sort.js non è stato caricato."));
        return;
    }
    window.addEventListener("error", failed);
    window.addEventListener("unhandledrejection", failed);
    const terminal = {
        read: (size) => mode.read(size),
        key: () => mode.key(),
        write(bytes) {
            showStatus("");
            if (tap)
                tap.write(bytes);
            mode.write(bytes);
        },
    };
    createBubbleSort({
        terminal,
        instantiateWasm(imports, receive) {
            compiledModule()
                .then((module) => WebAssembly.instantiate(module, imports)
                    .then((instance) => receive(instance, module)))
                .catch(failed);
            return {};
        },
        onAbort: failed,
    }).catch(failed);
    term.focus();
}

window.addEventListener("load", () => {
    if (typeof Terminal !== "function" || typeof CanvasAddon !== "object") {
        showStatus(failure(new Error("xterm.js non è stato caricato.")));
        return;
    }
    // The labels that a screen reader reads are in Italian, like the program's screens.
    Terminal.strings.promptLabel = "Terminale del programma: scrivere qui";
    Terminal.strings.tooMuchOutput = "Troppo testo da leggere: scorrere le righe a mano";
    // A line feed goes to the start of the next line, as a POSIX terminal's output does.
    const term = new Terminal({ convertEol: true, scrollback: 1000, fontSize: 16,
                                screenReaderMode: true });
    // The canvas draws the text itself: xterm.js's DOM renderer needs inline styles, which a
    // strict Content-Security-Policy refuses. Loaded before open(), so that renderer never starts.
    term.loadAddon(new CanvasAddon.CanvasAddon());
    term.open(document.getElementById("terminal"));
    fitToWindow(term);
    typeAsAConsole(term);
    window.bubbleSortTerminal = term;
    const ended = document.getElementById("ended");
    ended.querySelector("span").textContent = ENDED;
    const again = ended.querySelector("button");
    again.addEventListener("click", () => start(term, ended));
    // A key held down since the key wait, auto-repeating, is not a fresh press of the button.
    again.addEventListener("keydown", (event) => {
        if (event.repeat)
            event.preventDefault();
    });
    start(term, ended);
});
