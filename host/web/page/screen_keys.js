// The PC's keys on the screen, for touch devices (and on request anywhere): a button for each key the
// programs use that a phone lacks, named by its data-key ("Esc", "F3", "Enter", "Up"); Shift, Ctrl and
// Alt held for as long as they are touched (holding Shift stops a drawing, as the held key does); and
// #type-field, a text field that raises the system keyboard, whose input is passed on as the PC's
// keys, so that letters, digits and signs come from the device's own keyboard.
import { hold_on_screen, press_on_screen } from "./keyboard.js";

const $ = (id) => document.getElementById(id);

// In the order shown: [data-key, label, the key event's code for it]. "field" is #type-field's place.
const rows = [
  [["Esc", "Esc", "Escape"], ["F1", "F1"], ["F2", "F2"], ["F3", "F3"], ["F4", "F4"], ["F5", "F5"], ["F6", "F6"],
   ["Tab", "Tab", "Tab"]],
  [["F7", "F7"], ["F8", "F8"], ["F9", "F9"], ["F10", "F10"], ["Ins", "Ins", "Insert"], ["Del", "Del", "Delete"],
   ["Home", "Home"], ["End", "End"]],
  [["Shift", "Shift", "ShiftLeft"], ["Ctrl", "Ctrl", "ControlLeft"], ["Alt", "Alt", "AltLeft"],
   ["PgUp", "PgUp", "PageUp"], ["PgDn", "PgDn", "PageDown"], ["Backspace", "\u232b", "Backspace"],
   ["Enter", "Enter", "Enter"]],
  ["field", ["Left", "\u2190", "ArrowLeft"], ["Up", "\u2191", "ArrowUp"], ["Down", "\u2193", "ArrowDown"],
   ["Right", "\u2192", "ArrowRight"]],
];
const modifiers = new Set(["ShiftLeft", "ControlLeft", "AltLeft"]);

// A held key repeats as a keyboard's does: after half a second, 20 times a second.
const repeat_after_ms = 500, repeat_every_ms = 50;

function key_button(name, label, code) {
  const button = document.createElement("button");
  button.type = "button";
  button.tabIndex = -1;  // out of the way of the keyboard's own Tab and Enter
  button.dataset.key = name;
  button.textContent = label;
  button.setAttribute("aria-label", name);
  if (name === "Enter") button.classList.add("wide");
  const modifier = modifiers.has(code);
  let repeat = 0;
  const press = (event) => {
    event.preventDefault();  // the focus (and the system keyboard) stays where it is
    try {
      button.setPointerCapture(event.pointerId);  // the finger may slide off the key while it holds it
    } catch (e) {
      // not a pointer that can be captured
    }
    button.classList.add("held");
    if (modifier) {
      hold_on_screen(code, true);
      return;
    }
    press_on_screen(code, code, false);
    clearTimeout(repeat);
    const again = () => {
      press_on_screen(code, code, true);
      repeat = setTimeout(again, repeat_every_ms);
    };
    repeat = setTimeout(again, repeat_after_ms);
  };
  const release = () => {
    if (!button.classList.contains("held")) return;
    button.classList.remove("held");
    clearTimeout(repeat);
    if (modifier) hold_on_screen(code, false);
  };
  button.addEventListener("pointerdown", press);
  for (const end of ["pointerup", "pointercancel", "lostpointercapture"]) button.addEventListener(end, release);
  button.addEventListener("contextmenu", (event) => event.preventDefault());
  // A button worked from the keyboard (a screen reader's user) gives one press.
  button.addEventListener("click", (event) => {
    if (event.detail !== 0) return;
    if (modifier) return;
    press_on_screen(code, code, false);
  });
  return button;
}

// The code a key event would give for a character typed in the field, so that an on-screen Ctrl or
// Alt held with it makes Ctrl-C or Alt-X; "" for the rest, which arrive as text.
function code_for(c) {
  if (/^[a-z]$/i.test(c)) return "Key" + c.toUpperCase();
  if (/^[0-9]$/.test(c)) return "Digit" + c;
  return c === " " ? "Space" : "";
}

// What the system keyboard put in the field, passed on character by character; the field stays empty.
function take_typed(field) {
  const text = field.value;
  field.value = "";
  for (const c of text) press_on_screen(code_for(c), c, false);
}

export function show_screen_keys(shown) {
  $("screen-keys").hidden = !shown;
}

export function build_screen_keys() {
  const panel = $("screen-keys");
  const field = $("type-field");
  for (const row of rows) {
    for (const entry of row) {
      if (entry === "field") {
        panel.append(field.parentElement);
        continue;
      }
      const [name, label, code] = entry;
      panel.append(key_button(name, label, code || name));
    }
  }
  // Keys from a hardware keyboard reach the program from the window's own handler; a system
  // keyboard's characters come as input (its keys are "Unidentified"), whole words at once after a
  // composition.
  field.addEventListener("input", (event) => {
    if (!event.isComposing) take_typed(field);
  });
  field.addEventListener("compositionend", () => take_typed(field));
}
