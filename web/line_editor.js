// The line editing of the page's terminal, apart from the terminal: pure functions from a state
// and typed keys to a new state, the echo that shows the line, and the line handed over. It
// edits as the Windows console and readline do, and echoes other control keys as ^X, as a POSIX
// terminal with ECHOCTL does, so that the screen always shows the line the program will get.
//
// LineEditor.start({ history = [], column = 0, columns = 80 }) is the state of a new, empty
//   line: history holds the earlier lines of this run (oldest first, no line feeds), column the
//   cells from the start of the terminal's line to where this line begins (past columns when the
//   terminal's line has wrapped), columns the terminal's width.
// LineEditor.feed(state, data) takes data as xterm.js's onData gives it (typed text, a paste,
//   keys' escape sequences) up to the key that hands a line over or interrupts, and returns
//   { state, echo, line, rest, interrupt }, leaving its argument as it was. echo is for the
//   terminal (xterm.js, convertEol on): the line as the program will get it, the cursor in its
//   place. line is null, or the UTF-8 bytes handed over: on Enter the whole line with "\n",
//   wherever the cursor is; on Ctrl-D the line without one (empty: the end of input). rest is
//   the data not taken: a console keeps what is typed ahead until the program reads again.
//   interrupt is true on Ctrl-C, echoed ^C; the data after it is dropped. After a line, state
//   is a new line's, its column where the echo left the cursor.
// LineEditor.place(state, column, columns) moves the line's start and changes the width: when
//   the program has written before the line begins, and when the terminal is resized.
// LineEditor.cursor(state) is the cursor's cell, counted as column is.
// LineEditor.show(state) is the echo that shows the whole line, from the cursor at its start.
// LineEditor.history(state) is the lines of this run (the last 100), for a later start.
// LineEditor.advance(column, columns, text) is the column after the terminal shows text, with
//   column counted as in start: how the page follows the program's output.
(function (root) {
    "use strict";

    const TAB = 8;
    // Up reaches back this many lines: enough for a lesson, and a run of pastes keeps no more.
    const HISTORY_KEPT = 100;
    const encoder = new TextEncoder();

    // Cell widths as xterm.js gives them by default (Unicode 6, Markus Kuhn's wcwidth).
    const ZERO_WIDTH = /^[\p{Mn}\p{Me}\p{Cf}\u1160-\u11ff]$/u;
    function char_width(text, code) {
        if (code >= 0x1100 &&
            (code <= 0x115f || code === 0x2329 || code === 0x232a ||
             (code >= 0x2e80 && code <= 0xa4cf && code !== 0x303f) ||
             (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff) ||
             (code >= 0xfe10 && code <= 0xfe19) || (code >= 0xfe30 && code <= 0xfe6f) ||
             (code >= 0xff00 && code <= 0xff60) || (code >= 0xffe0 && code <= 0xffe6) ||
             (code >= 0x20000 && code <= 0x2fffd) || (code >= 0x30000 && code <= 0x3fffd)))
            return 2;
        if (code !== 0xad && ZERO_WIDTH.test(text))
            return 0;
        return 1;
    }

    const is_control = (code) => code < 0x20 || (code >= 0x7f && code < 0xa0);

    // A control character is shown as ^ and its letter; one of the C1 set as ^[ and its own.
    function shown_control(code) {
        if (code < 0x20)
            return "^" + String.fromCharCode(code + 0x40);
        if (code === 0x7f)
            return "^?";
        return "^[" + String.fromCharCode(code - 0x40);
    }

    // A unit of the line is what the cursor steps over: a character with the marks that follow
    // it, a control character, or a Tab. Where it stands depends on what comes before: a Tab
    // reaches the next tab stop, and a wide character that does not fit in the last cell of a
    // row goes to the next row, as xterm.js puts it.
    function unit_width(unit) {
        const code = unit.codePointAt(0);
        if (is_control(code))
            return shown_control(code).length;
        return char_width(String.fromCodePoint(code), code);
    }

    function lay_out(line, from) {
        const { units, starts, widths, columns } = line;
        for (let i = from; i < units.length; i++) {
            let at = i === 0 ? line.column : starts[i - 1] + widths[i - 1];
            const column = at % columns;
            let width;
            if (units[i] === "\t") {
                width = Math.min(TAB - (column % TAB), columns - column);
            } else {
                width = unit_width(units[i]);
                if (width === 2 && column === columns - 1 && columns > 1)
                    at++;
            }
            starts[i] = at;
            widths[i] = width;
        }
        starts.length = units.length;
        widths.length = units.length;
    }

    const end_of = (line, count) =>
        count === 0 ? line.column : line.starts[count - 1] + line.widths[count - 1];
    const cell_of = (line, index) =>
        index < line.units.length ? line.starts[index] : end_of(line, index);

    function shown_unit(line, index) {
        const unit = line.units[index];
        if (unit === "\t")
            return " ".repeat(line.widths[index]);
        const code = unit.codePointAt(0);
        return is_control(code) ? shown_control(code) : unit;
    }

    function copy_line(state) {
        return {
            units: state.units.slice(), starts: state.starts.slice(), widths: state.widths.slice(),
            cursor: state.cursor, column: state.column, columns: state.columns,
            history: state.history.slice(), browsing: state.browsing, draft: state.draft,
        };
    }

    function start({ history = [], column = 0, columns = 80 } = {}) {
        const kept = history.slice(-HISTORY_KEPT);
        return {
            units: [], starts: [], widths: [], cursor: 0, column,
            columns: Math.max(1, Math.floor(columns)), history: kept, browsing: kept.length,
            draft: [],
        };
    }

    function place(state, column, columns) {
        const line = copy_line(state);
        line.column = column;
        line.columns = Math.max(1, Math.floor(columns));
        lay_out(line, 0);
        return line;
    }

    // The echo follows where xterm.js's cursor is: always on a cell, never past the last column,
    // since a write that ends a row is followed by " \r", which takes the cursor to the next.
    function echoing(line) {
        const echo = { text: "", at: cell_of(line, line.cursor) };

        echo.move = (to) => {
            const columns = line.columns;
            const rows = Math.floor(to / columns) - Math.floor(echo.at / columns);
            if (rows < 0)
                echo.text += `\x1b[${-rows}A`;
            else if (rows > 0)
                echo.text += `\x1b[${rows}B`;
            if (rows !== 0 || to % columns !== echo.at % columns)
                echo.text += `\x1b[${(to % columns) + 1}G`;
            echo.at = to;
        };

        // Shows the units from index on, over what the line showed up to old_end.
        echo.redraw = (index, old_end) => {
            let at = end_of(line, index);
            echo.move(at);
            const parts = [];
            for (let i = index; i < line.units.length; i++) {
                if (line.starts[i] > at)
                    parts.push(" ".repeat(line.starts[i] - at));
                parts.push(shown_unit(line, i));
                at = line.starts[i] + line.widths[i];
            }
            echo.text += parts.join("");
            if (at > echo.at && at % line.columns === 0)
                echo.text += " \r";
            echo.at = at;
            if (old_end > at)
                echo.text += "\x1b[J";
            echo.move(cell_of(line, line.cursor));
        };
        return echo;
    }

    function replace_units(line, echo, from, count, units) {
        const old_end = end_of(line, line.units.length);
        if (from === line.units.length && count === 0) {
            for (const unit of units)
                line.units.push(unit);
        } else {
            line.units = line.units.slice(0, from).concat(units, line.units.slice(from + count));
        }
        lay_out(line, from);
        line.cursor = from + units.length;
        echo.redraw(from, old_end);
    }

    function set_line(line, echo, units) {
        const old_end = end_of(line, line.units.length);
        line.units = units.slice();
        line.cursor = units.length;
        lay_out(line, 0);
        echo.redraw(0, old_end);
    }

    // What is typed between keys that edit: characters, Tabs and the control characters that
    // are echoed as ^X.
    const EDITING = new Set(["\r", "\n", "\x7f", "\b", "\x1b", "\x03", "\x04", "\x15"]);

    const is_mark = (text, code) =>
        !is_control(code) && text !== "\t" && char_width(text, code) === 0;

    // The units of text: a mark joins the character before it.
    function split_units(text) {
        const units = [];
        for (const character of text) {
            const last = units.length - 1;
            if (last >= 0 && units[last] !== "\t" && !is_control(units[last].codePointAt(0)) &&
                is_mark(character, character.codePointAt(0)))
                units[last] += character;
            else
                units.push(character);
        }
        return units;
    }

    function take_text(line, echo, data, at) {
        let end = at;
        while (end < data.length && !EDITING.has(data[end]))
            end++;
        const text = data.slice(at, end);
        const before = line.cursor > 0 ? line.units[line.cursor - 1] : "\t";
        if (before !== "\t" && !is_control(before.codePointAt(0)) &&
            is_mark(String.fromCodePoint(text.codePointAt(0)), text.codePointAt(0)))
            replace_units(line, echo, line.cursor - 1, 1, split_units(before + text));
        else
            replace_units(line, echo, line.cursor, 0, split_units(text));
        return end;
    }

    // The key of an escape sequence at data[at], and where the next key begins. A sequence cut
    // short, or a key with Alt, gives no key.
    function take_escape(data, at) {
        const next = data[at + 1];
        if (next === undefined || next === "\x1b")
            return { key: "Escape", next: at + 1 };
        if (next === "O") {
            const final = data[at + 2];
            return { key: final === undefined ? null : "O" + final,
                     next: Math.min(at + 3, data.length) };
        }
        if (next !== "[") {
            const code = data.codePointAt(at + 1);
            return { key: null, next: at + 1 + (code > 0xffff ? 2 : 1) };
        }
        let end = at + 2;
        while (end < data.length && data.charCodeAt(end) >= 0x30 && data.charCodeAt(end) <= 0x3f)
            end++;
        const parameters = data.slice(at + 2, end);
        while (end < data.length && data.charCodeAt(end) >= 0x20 && data.charCodeAt(end) <= 0x2f)
            end++;
        if (end === data.length || data.charCodeAt(end) < 0x40 || data.charCodeAt(end) > 0x7e)
            return { key: null, next: end };
        const final = data[end];
        // With a modifier, xterm.js sends "1;5" and the like: the key is the same.
        const first = parameters.split(";")[0];
        if (final === "~")
            return { key: "~" + first, next: end + 1 };
        if (first === "" || first === "1")
            return { key: "[" + final, next: end + 1 };
        return { key: null, next: end + 1 };
    }

    const KEYS = {
        "[A": "up", "OA": "up", "[B": "down", "OB": "down", "[C": "right", "OC": "right",
        "[D": "left", "OD": "left", "[H": "home", "OH": "home", "~1": "home", "~7": "home",
        "[F": "end", "OF": "end", "~4": "end", "~8": "end", "~3": "delete",
        "Escape": "erase",
    };

    function recall(line, echo, step) {
        const to = line.browsing + step;
        if (to < 0 || to > line.history.length)
            return;
        if (line.browsing === line.history.length)
            line.draft = line.units.slice();
        line.browsing = to;
        set_line(line, echo,
                 to === line.history.length ? line.draft : split_units(line.history[to]));
    }

    function edit(line, echo, action) {
        const count = line.units.length;
        switch (action) {
        case "left":
            if (line.cursor > 0)
                line.cursor--;
            break;
        case "right":
            if (line.cursor < count)
                line.cursor++;
            break;
        case "home":
            line.cursor = 0;
            break;
        case "end":
            line.cursor = count;
            break;
        case "backspace":
            if (line.cursor > 0)
                replace_units(line, echo, line.cursor - 1, 1, []);
            return;
        case "delete":
            if (line.cursor < count)
                replace_units(line, echo, line.cursor, 1, []);
            return;
        case "erase":
            set_line(line, echo, []);
            return;
        case "up":
            recall(line, echo, -1);
            return;
        case "down":
            recall(line, echo, 1);
            return;
        }
        echo.move(cell_of(line, line.cursor));
    }

    // The line is handed over: the next one begins where the cursor is left.
    function next_line(line, echo, with_line_feed) {
        echo.move(end_of(line, line.units.length));
        const text = line.units.join("");
        let history = line.history;
        if (with_line_feed) {
            echo.text += "\r\n";
            echo.at = 0;
            if (text !== "")
                history = history.concat([text]).slice(-HISTORY_KEPT);
        }
        const bytes = encoder.encode(with_line_feed ? text + "\n" : text);
        return { bytes, state: start({ history, column: echo.at, columns: line.columns }) };
    }

    function feed(state, data) {
        let line = copy_line(state);
        const echo = echoing(line);
        let at = 0;
        while (at < data.length) {
            const character = data[at];
            if (character === "\r" || character === "\n" || character === "\x04") {
                const done = next_line(line, echo, character !== "\x04");
                return { state: done.state, echo: echo.text, line: done.bytes,
                         rest: data.slice(at + 1), interrupt: false };
            }
            if (character === "\x03") {
                echo.move(end_of(line, line.units.length));
                echo.text += "^C";
                return { state: line, echo: echo.text, line: null, rest: "", interrupt: true };
            }
            if (character === "\x7f" || character === "\b") {
                edit(line, echo, "backspace");
                at++;
            } else if (character === "\x15") {
                edit(line, echo, "erase");
                at++;
            } else if (character === "\x1b") {
                const { key, next } = take_escape(data, at);
                if (key in KEYS)
                    edit(line, echo, KEYS[key]);
                at = next;
            } else {
                at = take_text(line, echo, data, at);
            }
        }
        return { state: line, echo: echo.text, line: null, rest: "", interrupt: false };
    }

    const history = (state) => state.history.slice();
    const cursor = (state) => cell_of(state, state.cursor);

    function show(state) {
        const echo = echoing(state);
        echo.at = state.column;
        echo.redraw(0, state.column);
        return echo.text;
    }

    // The terminal's own handling of what the program writes: the program writes text, line
    // feeds, Tabs and the clear, so only these move the cursor here.
    function advance(column, columns, text) {
        for (let at = 0; at < text.length;) {
            const code = text.codePointAt(at);
            const character = String.fromCodePoint(code);
            at += character.length;
            if (character === "\n") {
                column = 0;
            } else if (character === "\r") {
                column -= column % columns;
            } else if (character === "\b") {
                if (column % columns > 0)
                    column--;
            } else if (character === "\t") {
                const row = column - (column % columns);
                const next = Math.min(column % columns + TAB - ((column % columns) % TAB),
                                      columns - 1);
                column = row + Math.max(next, column % columns);
            } else if (character === "\x1b") {
                let end = at;
                if (text[end] === "[") {
                    end++;
                    while (end < text.length && text.charCodeAt(end) >= 0x20 &&
                           text.charCodeAt(end) <= 0x3f)
                        end++;
                    const parameters = text.slice(at + 1, end).split(";");
                    const final = text[end];
                    if (final === "H" || final === "f")
                        column = Math.max(1, Number(parameters[1]) || 1) - 1;
                    else if (final === "G")
                        column = Math.max(1, Number(parameters[0]) || 1) - 1;
                    at = end + 1;
                } else {
                    at = end + 1;
                }
            } else if (!is_control(code)) {
                const width = char_width(character, code);
                if (width === 2 && column % columns === columns - 1 && columns > 1)
                    column++;
                column += width;
            }
        }
        return column;
    }

    const LineEditor = { start, feed, place, history, cursor, show, advance };
    if (typeof module === "object" && module.exports)
        module.exports = LineEditor;
    else
        root.LineEditor = LineEditor;
})(globalThis);
