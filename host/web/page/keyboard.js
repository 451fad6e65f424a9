// The keyboard: the browser's key events passed to the running program as the PC keyboard's keys,
// and the modifier keys held (Shift, Ctrl, Alt) as the PC's shift flags whenever they change. The
// on-screen keys (screen_keys.js) press keys and hold modifiers through the same path.
const held = new Set();         // the modifier keys held on the keyboard, by code
const screen_held = new Set();  // and on the screen
let locks = 0;                  // the lock keys' bits, as the last key event told them
let program = () => null;       // the running program: key(code, key, bits, repeat), modifiers(bits)
const is_held = (code) => held.has(code) || screen_held.has(code);

// The modifier bits the module takes: left and right Shift, Ctrl, Alt, then the lock keys.
const lock_bits = (event) => !event || !event.getModifierState ? 0
  : (event.getModifierState("CapsLock") ? 16 : 0) | (event.getModifierState("NumLock") ? 32 : 0) |
    (event.getModifierState("ScrollLock") ? 64 : 0);
// AltGr types characters: not Ctrl and Alt to the PC.
const without_alt_graph = (bits, event) =>
  (event && event.getModifierState && event.getModifierState("AltGraph") ? bits & ~12 : bits);

// The PC's shift flags: the modifier keys held now, whatever the key events say.
function modifier_bits(event) {
  let bits = 0;
  if (is_held("ShiftLeft")) bits |= 1;
  if (is_held("ShiftRight")) bits |= 2;
  if (is_held("ControlLeft") || is_held("ControlRight")) bits |= 4;
  if (is_held("AltLeft") || is_held("AltRight")) bits |= 8;
  if (event && event.getModifierState) locks = lock_bits(event);
  return without_alt_graph(bits | locks, event);
}

const tell_modifiers = (event) => {
  const p = program();
  if (p) p.modifiers(modifier_bits(event));
};

// An on-screen modifier ("ShiftLeft", "ControlLeft", "AltLeft") held down or let go.
export function hold_on_screen(code, down) {
  if (down) screen_held.add(code);
  else screen_held.delete(code);
  tell_modifiers(null);
}

// An on-screen key or a character typed in the page's text field, as a key event would name it,
// with the modifiers held; true when the PC took it.
export function press_on_screen(code, key, repeat) {
  const p = program();
  if (!p) return false;
  p.modifiers(modifier_bits(null));
  return p.key(code, key, modifier_bits(null), repeat);
}

// The modifiers a key was typed with, as its event tells them (and the on-screen ones held): what
// makes it Ctrl-C or Alt-X.
function typed_with(event) {
  const bits = (event.shiftKey || screen_held.has("ShiftLeft") ? 1 : 0) |
               (event.ctrlKey || screen_held.has("ControlLeft") ? 4 : 0) | (event.altKey || screen_held.has("AltLeft") ? 8 : 0);
  return without_alt_graph(bits | lock_bits(event), event);
}

const modifier_codes = { Shift: "ShiftLeft", Control: "ControlLeft", Alt: "AltLeft" };
function modifier_code(event) {
  if (/^(Shift|Control|Alt)(Left|Right)$/.test(event.code)) return event.code;
  return modifier_codes[event.key] || null;
}

// Keys typed into the page's own controls stay there; the on-screen keys' text field passes them on.
const typing_in_page = (event) => {
  const t = event.target;
  return t && t.id !== "type-field" &&
         (t.tagName === "INPUT" && t.type !== "radio" && t.type !== "file" || t.tagName === "SELECT" || t.tagName === "TEXTAREA");
};

// A modifier let go while the page did not see it (in another window, say) is put right by the next
// key event, which tells which modifiers are down. One that the event says is down is not taken as
// held: only the modifier key's own press holds it, since an event may carry a Shift (a capital
// typed by a script or a touch keyboard) that no key holds and no release will ever let go.
function drop_released(event) {
  for (const [name, left, right] of [["Shift", "ShiftLeft", "ShiftRight"], ["Control", "ControlLeft", "ControlRight"],
                                     ["Alt", "AltLeft", "AltRight"]]) {
    if (event.getModifierState && !event.getModifierState(name)) {
      held.delete(left);
      held.delete(right);
    }
  }
}

// Passes the page's keys to `running()` (the running program, or null): its key(code, key, bits,
// repeat) takes a key and says whether the PC took it, its modifiers(bits) the held modifiers.
// `on_full_screen` is called for F11.
export function take_keyboard(running, on_full_screen) {
  program = running;
  window.addEventListener("keydown", (event) => {
    if (typing_in_page(event)) return;
    if (event.code === "F11") {
      event.preventDefault();
      if (!event.repeat) on_full_screen();
      return;
    }
    const mod = modifier_code(event);
    if (mod) {
      held.add(mod);
      tell_modifiers(event);
      event.preventDefault();
      return;
    }
    drop_released(event);
    const p = program();
    if (!p) return;
    p.modifiers(modifier_bits(event));
    if (p.key(event.code || "", event.key || "", typed_with(event), event.repeat)) event.preventDefault();
  });
  window.addEventListener("keyup", (event) => {
    const mod = modifier_code(event);
    if (!mod) return;
    held.delete(mod);
    if (mod.endsWith("Left")) held.delete(mod.replace("Left", "Right"));  // a key's name alone: both go up
    tell_modifiers(event);
  });
  // Keys let go while the page is not looked at would seem held for ever.
  const release_all = () => {
    held.clear();
    screen_held.clear();
    tell_modifiers(null);
  };
  window.addEventListener("blur", release_all);
  document.addEventListener("visibilitychange", () => { if (document.hidden) release_all(); });

  // A click anywhere but on a control gives the keyboard back to the program; the on-screen keys
  // leave the focus (and the system keyboard) where it is.
  document.addEventListener("click", (event) => {
    if (event.target.closest && event.target.closest("#screen-keys")) return;
    if (!typing_in_page(event) && document.activeElement && document.activeElement !== document.body) {
      if (event.target.tagName !== "SELECT") document.activeElement.blur();
    }
  });
}
