// The monitor: the running program's picture on the canvas, as large as its place allows in the
// monitor's 4:3 shape, and the caption under it (the program's title and the drawing's progress).
import { module_bytes } from "./program.js";

const $ = (id) => document.getElementById(id);
const canvas = $("screen");
const context = canvas.getContext("2d");
const monitor = $("monitor");

let shown_module = () => null;  // the running program's module, whose frames are drawn, or null
let caption = "";

// The module's frame on the canvas when it changed (or `again`), and its caption.
export function draw_frame(again) {
  const m = shown_module();
  if (!m) return;
  const now = performance.now();
  const ptr = m._web_frame(now, again ? 1 : 0);
  if (ptr) {
    const w = m._web_frame_width(), h = m._web_frame_height();
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    if (w > 0 && h > 0) context.putImageData(new ImageData(module_bytes(m, ptr, w * h * 4), w, h), 0, 0);
  }
  show_caption(m.UTF8ToString(m._web_caption(now)));
}

export function show_caption(text) {
  if (text === caption) return;
  caption = text;
  $("caption").textContent = text;
  document.title = text;
}

// Callbacks waiting for the next display frame's drawing (after_frame).
const frame_waiters = [];

function tick() {
  draw_frame(false);
  for (const w of frame_waiters.splice(0)) w();
  requestAnimationFrame(tick);
}

// Calls `done` once the monitor has drawn what the machine shows now.
export function after_frame(done) {
  frame_waiters.push(done);
}

// The canvas as large as its place allows, in the monitor's 4:3 shape.
function fit_monitor() {
  const full = document.fullscreenElement === monitor;
  const width = full ? window.innerWidth : monitor.clientWidth;
  const height = full ? window.innerHeight : Math.max(240, window.innerHeight - 150);
  const w = Math.min(width, Math.floor((height * 4) / 3));
  canvas.style.width = `${w}px`;
  canvas.style.height = `${Math.floor((w * 3) / 4)}px`;
}

export function toggle_fullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else monitor.requestFullscreen().catch(() => {});
}

// Sizes the monitor now and on every change of its place, and draws the module that `module()` gives
// (null while there is none: the canvas keeps its last picture) at most once a display frame.
export function start_monitor(module) {
  shown_module = module;
  window.addEventListener("resize", fit_monitor);
  document.addEventListener("fullscreenchange", fit_monitor);
  fit_monitor();
  requestAnimationFrame(tick);
}
