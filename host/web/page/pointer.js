// The pointer on the monitor, for VELDRIX's zoom box: once a drawing has ended, dragging the mouse
// or one finger over the picture draws a box and its release types the box's window; a right click
// or two fingers zoom out; the mouse's back button and the page's Back control go back. The program
// never learns of the pointer: the module types the keys a user would. The box's outline is a frame
// over the canvas, never part of its picture. After each drawing the page offers the command that
// draws the same picture and a link to the page that draws it.
import { on_each_frame, request_frame } from "./monitor.js";
import { module_memory } from "./program.js";

const $ = (id) => document.getElementById(id);
const canvas = $("screen");
const monitor = $("monitor");
const outline = $("zoom-box");  // placed in the monitor, over the canvas
const back_control = $("back");
const share = $("share");

const dots_across = 720, dots_down = 348;  // the graphics page

// The running program's module when it has a zoom box (VELDRIX's), else null.
let zoom_module = () => null;

// Whether the monitor shows the graphics page, dot for dot the picture the box is drawn on.
function graphics_shown() {
  const m = zoom_module();
  return !!m && m._web_frame_width() === dots_across && m._web_frame_height() === dots_down;
}

// The dot under a point of the page, taken to the nearest edge of the picture; null when the canvas
// shows no graphics page.
function dot_at(x, y) {
  if (!graphics_shown()) return null;
  const r = canvas.getBoundingClientRect();
  const clamp = (v, n) => Math.min(n - 1, Math.max(0, Math.floor(v)));
  return [clamp(((x - r.left) * dots_across) / r.width, dots_across), clamp(((y - r.top) * dots_down) / r.height, dots_down)];
}

function call(name, ...args) {
  const m = zoom_module();
  if (m) m["_web_zoom_" + name](...args);
}

const touches = new Map();  // the fingers on the canvas, by pointer id
let fingers_joined = false;  // two fingers were down together: their lifting zooms out

function on_down(event) {
  const m = zoom_module();
  if (!m) return;
  if (event.pointerType === "touch") {
    touches.set(event.pointerId, true);
    if (touches.size > 1) {
      fingers_joined = true;
      call("cancel");
      event.preventDefault();
      return;
    }
  }
  if (event.button === 0) {
    const dot = dot_at(event.clientX, event.clientY);
    if (!dot) return;
    call("press", ...dot);
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
  } else if (event.button === 2) {
    call("out");
    event.preventDefault();
  } else if (event.button === 3) {
    call("back");
    event.preventDefault();
  }
}

function on_move(event) {
  if (fingers_joined) return;
  const dot = dot_at(event.clientX, event.clientY);
  if (dot) call("move", ...dot);
}

function on_up(event) {
  if (event.pointerType === "touch") {
    touches.delete(event.pointerId);
    if (fingers_joined) {
      if (touches.size === 0) {
        fingers_joined = false;
        call("out");
      }
      return;
    }
  }
  if (event.button === 0) {
    const dot = dot_at(event.clientX, event.clientY);
    if (dot) call("release", ...dot);
    else call("cancel");
  }
}

function on_cancel(event) {
  touches.delete(event.pointerId);
  if (touches.size === 0) fingers_joined = false;
  call("cancel");
}

// At every frame the monitor draws (and the pointer asks for one): the box's outline where the box
// is, the Back control, and the offer of the drawing shown last.
function follow() {
  const m = zoom_module();
  let edges = null, state = 0, address = "", command = "";
  if (m) {
    state = m._web_zoom_state();
    const box = new Int32Array(module_memory(m).buffer, m._web_zoom_box(), 4);
    if (box[0] >= 0) edges = box;
    address = m.UTF8ToString(m._web_zoom_address());
    command = m.UTF8ToString(m._web_zoom_command());
  }
  if (edges && graphics_shown()) {
    const r = canvas.getBoundingClientRect(), place = monitor.getBoundingClientRect();
    const sx = r.width / dots_across, sy = r.height / dots_down;
    outline.style.left = `${r.left - place.left + edges[0] * sx}px`;
    outline.style.top = `${r.top - place.top + edges[1] * sy}px`;
    outline.style.width = `${(edges[2] - edges[0] + 1) * sx}px`;
    outline.style.height = `${(edges[3] - edges[1] + 1) * sy}px`;
    outline.hidden = false;
  } else {
    outline.hidden = true;
  }
  back_control.disabled = !(state & 2);
  canvas.classList.toggle("zooms", !!(state & 1));
  if (address) {
    $("share-command").textContent = command;
    const link = $("share-link");
    link.href = `${location.origin}${location.pathname}${location.search}#${address}`;
    link.textContent = `#${address}`;
  }
  share.hidden = !address;
}

// Takes the pointer on the monitor for `module()` (the running program's module, or null); `typed()`
// is called after each gesture, for the program to take the keys.
export function take_pointer(module, typed) {
  zoom_module = () => {
    const m = module();
    return m && m._web_zoom_press ? m : null;
  };
  const after = (handler) => (event) => { handler(event); typed(); };
  // The box follows the pointer in the next frame.
  const shown = (handler) => (event) => { handler(event); request_frame(false); };
  canvas.addEventListener("pointerdown", after(on_down));
  canvas.addEventListener("pointermove", shown(on_move));
  canvas.addEventListener("pointerup", after(on_up));
  canvas.addEventListener("pointercancel", shown(on_cancel));
  canvas.addEventListener("contextmenu", (event) => event.preventDefault());
  // The mouse's back and forward buttons would take the browser to another page as they go up.
  for (const type of ["pointerup", "mouseup", "auxclick"]) {
    canvas.addEventListener(type, (event) => { if (event.button === 3 || event.button === 4) event.preventDefault(); });
  }
  back_control.addEventListener("click", () => { call("back"); back_control.blur(); typed(); });
  on_each_frame(follow);
}

// The drawing the page's address carries ("#M,21,4,1,-2,1.25,-1.25"), typed by the program of the run
// `session` after its title; `refused(text)` is called when the address carries no drawing.
export function type_address_drawing(session, refused) {
  let drawing = "";
  try {
    drawing = decodeURIComponent(location.hash.replace(/^#/, ""));
  } catch (e) {
    drawing = location.hash.replace(/^#/, "");
  }
  if (!drawing || !session.module || !session.module._web_type_drawing || session.ended) return;
  const typed = session.call_with_strings("_web_type_drawing", [drawing]);
  if (typed < 0) requestAnimationFrame(() => type_address_drawing(session, refused));  // not started yet
  else if (typed === 0) refused(drawing);
  else {
    session.wake();
    request_frame(false);  // the keys are handed over with the next caption
  }
}
