// The page's side of the program: an xterm.js terminal with the line mode that a POSIX kernel
// gives a terminal. Typed characters are echoed, Backspace takes back the last one, Enter hands
// the line over with its line feed, Ctrl-D hands over what is typed so far (on an empty line,
// the end of input), and a paste is typed text. The key wait takes one key, unechoed.
"use strict";

const ENDED = "Il programma è terminato.";
const encoder = new TextEncoder();

function lineMode(term) {
    const mode = {
        line: [],      // bytes typed and not yet handed over
        lines: [],     // what was handed over and not yet read: byte arrays, an empty one the end
        reader: null,  // the program's read, waiting for a line
        keyWaiter: null,
    };

    function handOver(bytes) {
        mode.lines.push(Uint8Array.from(bytes));
        if (mode.reader) {
            const reader = mode.reader;
            mode.reader = null;
            reader();
        }
    }

    // Backspace takes a whole character back, however many bytes of UTF-8 it was.
    function eraseLast() {
        let start = mode.line.length - 1;
        while (start > 0 && (mode.line[start] & 0xc0) === 0x80)
            start--;
        if (start < 0)
            return "";
        mode.line.length = start;
        return "\b \b";
    }

    mode.feed = (data) => {
        if (mode.keyWaiter) {
            const waiter = mode.keyWaiter;
            mode.keyWaiter = null;
            waiter();
            return;
        }
        let echo = "";
        for (const character of data) {
            if (character === "\r" || character === "\n") {
                echo += "\r\n";
                mode.line.push(10);
                handOver(mode.line);
                mode.line = [];
            } else if (character === "\x7f" || character === "\b") {
                echo += eraseLast();
            } else if (character === "\x04") {
                handOver(mode.line);
                mode.line = [];
            } else {
                for (const byte of encoder.encode(character))
                    mode.line.push(byte);
                echo += character;
            }
        }
        if (echo)
            term.write(echo);
    };

    mode.read = async (size) => {
        while (mode.lines.length === 0)
            await new Promise((resolve) => { mode.reader = resolve; });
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
    };

    // The key wait is the program's last step: what it does after the key (a line feed, and
    // sending what it holds) runs on, without waiting, before the page's next task.
    mode.key = () => new Promise((resolve) => {
        mode.keyWaiter = () => {
            resolve();
            setTimeout(mode.ended, 0);
        };
    });

    return mode;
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
    // A line feed goes to the start of the next line, as a POSIX terminal's output does.
    const term = new Terminal({ convertEol: true, cols: 90, rows: 30, scrollback: 1000 });
    // The canvas draws the text itself: xterm.js's DOM renderer needs inline styles, which a
    // strict Content-Security-Policy refuses. Loaded before open(), so that renderer never starts.
    term.loadAddon(new CanvasAddon.CanvasAddon());
    term.open(document.getElementById("terminal"));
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
