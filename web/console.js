// The page's console apart from the page: pure functions, each from a state and what happened to
// a new state and what to show, so that node's tests can play them without a browser.
//
// PageConsole.screen(clear) is the state of an empty screen; clear is the program's own sequence
//   (bytes) that clears it.
// PageConsole.render(screen, bytes, end) takes what the program wrote and returns
//   { screen, clear, text }: clear is true when the screen must be emptied first, text what to
//   add to it. Only the clear is acted on; every other control character is shown (^[ for the
//   escape, ^M for a carriage return), never interpreted; bytes that are no UTF-8 are shown as
//   U+FFFD. A clear or a character cut between two writes is held for the next, or shown as it
//   is when end is true.
// PageConsole.shown(text) is text as the screen shows it: line feeds and tabs as they are, any
//   other control character in caret notation.
// PageConsole.queue() is an empty queue of lines handed over and not yet read;
//   PageConsole.hand(queue, bytes) adds one (empty bytes: the end of input), and
//   PageConsole.take(queue, size) gives { queue, bytes }: at most size bytes of the first line,
//   or null bytes when nothing waits.
// PageConsole.history() is the empty history of a run; PageConsole.remember(history, line)
//   adds a line handed over; PageConsole.recall(history, step, field) steps back (-1, Up) or
//   forward (+1, Down) from field's text, and gives { history, text }: what the field shows then.
//   The line being typed is kept while Up shows earlier ones, and Down brings it back.
// PageConsole.pasted(value, start, end, text) is a paste of text over value's selection:
//   { lines, value, caret }, the lines that the paste's line breaks hand over and what stays in
//   the field.
// PageConsole.endsKeyWait(key) tells whether a key (a KeyboardEvent's key) ends the wait for a
//   key: any key but a modifier alone, a dead key still composing, or Tab, which moves the focus.
(function (root) {
    "use strict";

    // Up reaches back this many lines: enough for a lesson, and a run of pastes keeps no more.
    const HISTORY_KEPT = 100;
    const NOT_KEYS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super",
                              "Hyper", "Fn", "FnLock", "CapsLock", "NumLock", "ScrollLock",
                              "Symbol", "SymbolLock", "Dead", "Process", "Unidentified", "Tab"]);
    const decoder = new TextDecoder("utf-8");

    function shown(text) {
        return text.replace(/[\x00-\x08\x0b-\x1f\x7f-\x9f]/g, (control) => {
            const code = control.charCodeAt(0);
            if (code < 0x20)
                return "^" + String.fromCharCode(code + 0x40);
            if (code === 0x7f)
                return "^?";
            return "^[" + String.fromCharCode(code - 0x40);
        });
    }

    function screen(clear) {
        return { clear: Uint8Array.from(clear), held: new Uint8Array(0) };
    }

    function starts_with(bytes, at, prefix) {
        for (let i = 0; i < prefix.length; i++) {
            if (bytes[at + i] !== prefix[i])
                return false;
        }
        return true;
    }

    // Where the bytes stop being whole: a start of the clear, or a character, cut by their end.
    function whole_length(bytes, clear) {
        for (let at = Math.max(0, bytes.length - clear.length + 1); at < bytes.length; at++) {
            if (starts_with(bytes, at, clear.subarray(0, bytes.length - at)))
                return at;
        }
        for (let at = bytes.length - 1; at >= 0 && at >= bytes.length - 3; at--) {
            const byte = bytes[at];
            if ((byte & 0xc0) === 0x80)
                continue;
            const needs = byte >= 0xf0 && byte < 0xf8 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 1;
            return at + needs > bytes.length && byte < 0xf8 ? at : bytes.length;
        }
        return bytes.length;
    }

    function render(state, bytes, end = false) {
        const all = new Uint8Array(state.held.length + bytes.length);
        all.set(state.held);
        all.set(bytes, state.held.length);
        const { clear } = state;
        const whole = end ? all.length : whole_length(all, clear);
        // Only what follows the last clear stays on the screen.
        let from = 0;
        let cleared = false;
        for (let at = 0; at + clear.length <= whole; at++) {
            if (starts_with(all, at, clear)) {
                cleared = true;
                from = at + clear.length;
                at = from - 1;
            }
        }
        return {
            screen: { clear, held: all.slice(whole) },
            clear: cleared,
            text: shown(decoder.decode(all.subarray(from, whole))),
        };
    }

    function queue() {
        return [];
    }

    function hand(lines, bytes) {
        return lines.concat([Uint8Array.from(bytes)]);
    }

    function take(lines, size) {
        if (lines.length === 0)
            return { queue: lines, bytes: null };
        const first = lines[0];
        if (first.length <= size)
            return { queue: lines.slice(1), bytes: first };
        return { queue: [first.subarray(size)].concat(lines.slice(1)), bytes: first.subarray(0, size) };
    }

    function history() {
        return { lines: [], at: 0, draft: "" };
    }

    function remember(state, line) {
        const lines = line === "" || state.lines[state.lines.length - 1] === line
            ? state.lines : state.lines.concat([line]).slice(-HISTORY_KEPT);
        return { lines, at: lines.length, draft: "" };
    }

    function recall(state, step, field) {
        const at = Math.min(state.lines.length, Math.max(0, state.at + step));
        if (at === state.at)
            return { history: state, text: field };
        const draft = state.at === state.lines.length ? field : state.draft;
        return {
            history: { lines: state.lines, at, draft },
            text: at === state.lines.length ? draft : state.lines[at],
        };
    }

    function pasted(value, start, end, text) {
        const parts = text.split(/\r\n|\r|\n/);
        const last = parts.length - 1;
        parts[0] = value.slice(0, start) + parts[0];
        const caret = parts[last].length;
        parts[last] += value.slice(end);
        return { lines: parts.slice(0, last), value: parts[last], caret };
    }

    function endsKeyWait(key) {
        return !NOT_KEYS.has(key);
    }

    const PageConsole = { screen, render, shown, queue, hand, take, history, remember, recall,
                          pasted, endsKeyWait };
    if (typeof module === "object" && module.exports)
        module.exports = PageConsole;
    else
        root.PageConsole = PageConsole;
})(this);
