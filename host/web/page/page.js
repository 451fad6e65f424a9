// The page around the programs: it starts VELDRIX or DRESK as a fresh WebAssembly module and wires it
// to the monitor (monitor.js), the keyboard (keyboard.js, screen_keys.js), the page's files
// (files.js) and the help (help.js), with the page's own controls, and tells how the program ended.
// The service worker keeps the page (offline.js). Nothing leaves the user's machine.
import { follow_program, keep_saved, list_files, stored_files, take_added_files } from "./files.js";
import { keep_help_folding, show_help_for } from "./help.js";
import { take_keyboard } from "./keyboard.js";
import { after_frame, draw_frame, fit_monitor, request_frame, show_caption, start_monitor, toggle_fullscreen }
  from "./monitor.js";
import { clear_notices, reason, show_notice } from "./notice.js";
import { keep_page } from "./offline.js";
import { take_pointer, type_address_drawing } from "./pointer.js";
import { describe_end, module_memory, Session, shared_memory, simd_supported, workers_asked } from "./program.js";
import { build_screen_keys, show_screen_keys } from "./screen_keys.js";

const $ = (id) => document.getElementById(id);

let session = null;  // the run shown, which takes the keys
let phosphor = localStorage.getItem("veldrix-phosphor") || "green";
// VELDRIX's workers, on a page that may share memory with them.
const asked = workers_asked(location.search);
const workers = shared_memory ? asked.workers : null;

function dresk_device() {
  let device = "sim:" + $("connector").value;
  const fault = $("fault").value;
  if (fault) {
    device += "," + fault;
    const after = $("fault-after").value.trim();
    if (after !== "") device += "@" + after;
  }
  return device;
}

function offer_faults(names) {
  const select = $("fault");
  if (select.options.length > 1) return;
  for (const name of names) {
    const option = document.createElement("option");
    option.value = option.textContent = name;
    select.append(option);
  }
}

function program_ended(s) {
  draw_frame(true);
  // Nothing more is typed: the text field lets the system keyboard (and its blinking caret) go.
  if (document.activeElement && document.activeElement.id === "type-field") document.activeElement.blur();
  $("ended-text").textContent = describe_end(s.program, s.status);
  $("ended-messages").textContent = s.stderr;
  $("ended").hidden = false;
}

async function start(program) {
  const old = session;
  session = null;
  follow_program(null);
  if (old) {
    await old.stop();
    old.dispose();
  }
  $("ended").hidden = true;
  clear_notices();
  show_caption(program.toUpperCase());
  show_help_for(program);
  const next = new Session(program, {
    device: dresk_device(),
    workers,
    stored_files,
    file_saved: keep_saved,
    screen_changed: () => request_frame(false),
    ended: program_ended,
  });
  session = next;
  if (next.files) follow_program(next);
  try {
    await next.start();
    next.set_phosphor(phosphor);
    if (program === "dresk") offer_faults(next.fault_names());
    if (program === "veldrix") {
      type_address_drawing(next, (text) => show_notice(
        `The page's address carries "${text}", which is no drawing: give M or J and its typed answers, ` +
        "as in #M,21,4,1,-2,1.25,-1.25 (a Julia set with P and Q after them)."));
    }
    request_frame(true);
  } catch (e) {
    show_notice(simd_supported ? `The program could not be started: ${reason(e)}`
                               : "This browser lacks WebAssembly SIMD, which the programs compute with: they need " +
                                 "Chrome or Edge 91, Firefox 89, Safari 16.4 or a later one.");
  }
}

// --- The controls. ---
const chosen_program = () => document.querySelector('input[name="program"]:checked').value;
const restart = () => start(chosen_program());
$("restart").onclick = (e) => { e.target.blur(); restart(); };
$("start-again").onclick = (e) => { e.target.blur(); restart(); };
$("fullscreen").onclick = (e) => { e.target.blur(); toggle_fullscreen(); };
for (const radio of document.querySelectorAll('input[name="program"]')) {
  radio.addEventListener("change", () => {
    $("dresk-choice").hidden = chosen_program() !== "dresk";
    radio.blur();
    restart();
  });
}
// DRESK runs again on the new connector or fault, so that its verdict is always the choice's.
for (const id of ["connector", "fault", "fault-after"]) {
  $(id).addEventListener("change", (e) => {
    if (e.target.tagName === "SELECT") e.target.blur();
    restart();
  });
}
$("phosphor").value = phosphor;
$("phosphor").addEventListener("change", (e) => {
  phosphor = e.target.value;
  localStorage.setItem("veldrix-phosphor", phosphor);
  if (session) session.set_phosphor(phosphor);
  request_frame(true);
  e.target.blur();
});

// The on-screen keys: shown on a touch device, and wherever the user asks for them (remembered).
const keys_choice = "veldrix-keys";
const touch_device = window.matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0;
function show_keys(shown) {
  show_screen_keys(shown);
  $("keys-toggle").setAttribute("aria-pressed", shown ? "true" : "false");
  fit_monitor();
}
$("keys-toggle").onclick = (e) => {
  const shown = $("screen-keys").hidden;
  localStorage.setItem(keys_choice, shown ? "shown" : "hidden");
  show_keys(shown);
  e.target.blur();
};

// For the page's own checks: the state of the run, without reaching into the module.
window.veldrixPage = {
  get program() { return session && session.program; },
  get ended() { return !!(session && session.ended); },
  get status() { return session ? session.status : null; },
  get stderr() { return session ? session.stderr : ""; },
  get stdout() { return session ? session.stdout : ""; },
  // VELDRIX's workers beside its own thread, or null when it runs on the page's thread.
  get workers() { return session ? session.workers : null; },
  // The text screen as text (25 lines), "" while the graphics page shows.
  screenText() { return session ? session.screen_text() : ""; },
  // The graphics page's bytes, in base64.
  graphicsPage() { return session ? btoa(String.fromCharCode(...session.graphics_page())) : ""; },
  // Whether the program waits for a key, and whether the graphics page shows.
  get waiting() { return !!(session && !session.ended && (session.state() & 1)); },
  get graphics() { return !!(session && (session.state() & 2)); },
  // Calls `done` once the canvas shows what the monitor shows now.
  afterFrame: after_frame,
  // Whether the monitor will not change by itself (no blink, no notice to end): the page draws nothing.
  get atRest() {
    const m = session && session.module;
    return !!m && (session.ended || m._web_next_change(performance.now()) < 0);
  },
  // The dots of the frame last drawn on the canvas: [width, height, RGBA bytes].
  frameDots() {
    const m = session && session.module;
    if (!m) return [0, 0, new Uint8Array(0)];
    const ptr = m._web_frame_dots(), w = m._web_frame_width(), h = m._web_frame_height();
    return [w, h, module_memory(m).slice(ptr, ptr + w * h * 4)];
  },
  restart,
};

// One line on how VELDRIX computes, where it cannot use more than the page's thread, or where the
// address asked for workers in a way it cannot take.
function tell_threads() {
  const line = workers === null ? "VELDRIX computes on one thread here: this browser does not let the page " +
                                  "share memory with workers."
                                : asked.error;
  $("threads").textContent = line || "";
  $("threads").hidden = !line;
}

// A new drawing in the address draws it afresh.
window.addEventListener("hashchange", () => { if (chosen_program() === "veldrix") restart(); });

$("dresk-choice").hidden = chosen_program() !== "dresk";
take_keyboard(() => session, toggle_fullscreen);
take_pointer(() => session && !session.ended && session.module, () => {
  if (session) session.wake();
  request_frame(false);  // the zoom box's keys are handed over with the next caption
});
build_screen_keys();
const keys_chosen = localStorage.getItem(keys_choice);
show_keys(keys_chosen ? keys_chosen === "shown" : touch_device);
keep_help_folding();
take_added_files();
start_monitor({
  module: () => session && session.module,
  running: () => !!(session && !session.ended),
  waiting: () => !!(session && (session.state() & 1)),
});
list_files();
if (!(await keep_page())) {
  tell_threads();
  restart();
}
