// The key values that name no key of their own, the one list of them for the page's tests: a
// modifier or a lock alone (as UI Events' key values list them), a dead key still composing, an
// input method at work, a key that the browser cannot name, and Tab, which moves the focus. None
// of them ends the wait for a key.
"use strict";

const NOT_KEYS = ["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "Fn",
                  "FnLock", "CapsLock", "NumLock", "ScrollLock", "Symbol", "SymbolLock", "Dead",
                  "Process", "Unidentified", "Tab"];

module.exports = { NOT_KEYS };
