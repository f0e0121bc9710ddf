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
        written: [],   // every byte that the program wrote, for the tests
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
        mode.written.push(bytes);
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

// Every byte that the program wrote since it started, as one array.
function writtenBytes(mode) {
    const all = new Uint8Array(mode.written.reduce((sum, bytes) => sum + bytes.length, 0));
    let at = 0;
    for (const bytes of mode.written) {
        all.set(bytes, at);
        at += bytes.length;
    }
    return all;
}

function start(term, ended) {
    term.reset();
    ended.hidden = true;
    const mode = lineMode(term);
    window.bubbleSort = {
        running: true,
        written: () => writtenBytes(mode),
        // The program waits in a read with nothing typed for it.
        reading: () => mode.reader !== null,
    };
    const input = term.onData(mode.feed);
    mode.ended = () => {
        input.dispose();
        window.bubbleSort.running = false;
        ended.hidden = false;
        ended.querySelector("button").focus();
    };
    createBubbleSort({ terminal: mode });
    term.focus();
}

window.addEventListener("load", () => {
    // A line feed goes to the start of the next line, as a POSIX terminal's output does.
    const term = new Terminal({ convertEol: true, cols: 90, rows: 30, scrollback: 1000 });
    term.open(document.getElementById("terminal"));
    window.bubbleSortTerminal = term;
    const ended = document.getElementById("ended");
    ended.querySelector("span").textContent = ENDED;
    ended.querySelector("button").addEventListener("click", () => start(term, ended));
    start(term, ended);
});
