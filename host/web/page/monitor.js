// The monitor: the running program's picture on the canvas, drawn by the module at the screen's own
// pixels (the canvas is exactly as many pixels as it covers), as large as its place allows in the
// monitor's 4:3 shape, and the caption (the program's title and the drawing's progress).
// A frame is drawn only when something on the monitor changed: the program asks for one at its first
// change after a frame, a blink or a notice's end comes at a time the module tells, a resize or a
// phosphor change asks for one, and while the program computes rather than waits for a key, every
// display frame shows its progress. At rest nothing runs.
import { module_memory } from "./program.js";

const $ = (id) => document.getElementById(id);
const canvas = $("screen");
const context = canvas.getContext("2d", { alpha: false });
const monitor = $("monitor");

let program = { module: () => null, running: () => false, waiting: () => false };
let caption = "";
let image = null;  // the module's canvas pixels as an ImageData, made again when they move
let frame_asked = false, whole_frame = false;
let change_timer = 0;
const frame_waiters = [];
const frame_followers = [];

// The rectangle [x, y, w, h] of the module's canvas pixels at `ptr` onto the canvas. A canvas reads
// the module's own memory, unless it is shared with workers: then the rectangle's rows are copied out.
function put_pixels(memory, ptr, [x, y, w, h]) {
  const width = canvas.width, height = canvas.height;
  if (typeof SharedArrayBuffer === "function" && memory.buffer instanceof SharedArrayBuffer) {
    const part = new ImageData(w, h);
    for (let row = 0; row < h; ++row) {
      const from = ptr + ((y + row) * width + x) * 4;
      part.data.set(memory.subarray(from, from + w * 4), row * w * 4);
    }
    context.putImageData(part, x, y);
    return;
  }
  if (!image || image.data.buffer !== memory.buffer || image.data.byteOffset !== ptr || image.width !== width ||
      image.height !== height)
    image = new ImageData(new Uint8ClampedArray(memory.buffer, ptr, width * height * 4), width, height);
  context.putImageData(image, 0, 0, x, y, w, h);
}

// Draws what changed (everything with `again`) and the caption, now.
export function draw_frame(again) {
  clearTimeout(change_timer);
  change_timer = 0;
  const m = program.module();
  if (m) {
    const now = performance.now();
    m._web_set_canvas(canvas.width, canvas.height);
    const ptr = m._web_frame(now, again ? 1 : 0);
    if (ptr) {
      const memory = module_memory(m);
      put_pixels(memory, ptr, new Int32Array(memory.buffer, m._web_drawn(), 4));
    }
    show_caption(m.UTF8ToString(m._web_caption(now)));
    if (program.running()) {
      if (!program.waiting()) {
        request_frame(false);  // a drawing's progress, a pause's end: nothing asks for those
      } else {
        const wait = m._web_next_change(now);
        if (wait >= 0) change_timer = setTimeout(() => request_frame(false), wait + 1);
      }
    }
  }
  for (const follow of frame_followers) follow();
  for (const w of frame_waiters.splice(0)) w();
}

// Calls `follow` after every frame, for what lies over the monitor (the zoom box).
export function on_each_frame(follow) {
  frame_followers.push(follow);
}

// A frame at the display's next refresh.
export function request_frame(again) {
  if (again) whole_frame = true;
  if (frame_asked) return;
  frame_asked = true;
  requestAnimationFrame(() => {
    frame_asked = false;
    const whole = whole_frame;
    whole_frame = false;
    draw_frame(whole);
  });
}

// Calls `done` once the monitor has drawn what the machine shows now.
export function after_frame(done) {
  frame_waiters.push(done);
  request_frame(false);
}

export function show_caption(text) {
  if (text === caption) return;
  caption = text;
  $("caption").textContent = text;
  document.title = text;
}

// The monitor's size in device pixels for a place of `width` x `height` CSS pixels: 4:3, a whole
// number of times 720 pixels wide when that nearly fills the place, else the whole place.
function monitor_pixels(width, height) {
  const ratio = window.devicePixelRatio || 1;
  let w = Math.floor(Math.min(width, (height * 4) / 3) * ratio);
  const times = Math.floor(w / 720);
  if (times >= 1 && 720 * times >= 0.9 * w) w = 720 * times;
  return [Math.max(w, 80), Math.max(Math.round((w * 3) / 4), 60), ratio];
}

// Where the side panel stands beside the monitor (page.css says the same), and the room it takes
// there with the gaps and margins.
const wide_layout = "(min-width: 900px)";
const side_width = 370;

// The canvas as large as its place allows: the window's width (less the side panel on a wide
// screen) and its height less the header and the on-screen keys under the monitor.
function fit_monitor() {
  let width = document.documentElement.clientWidth || window.innerWidth, height = window.innerHeight;
  if (document.fullscreenElement !== monitor) {
    if (window.matchMedia(wide_layout).matches) width = Math.max(320, width - side_width);
    const header = document.querySelector("header").offsetHeight;
    const keys = $("screen-keys").hidden ? 0 : $("screen-keys").offsetHeight;
    height = Math.max(180, height - header - keys - 16);
  }
  const [w, h, ratio] = monitor_pixels(width, height);
  canvas.style.width = `${w / ratio}px`;
  canvas.style.height = `${h / ratio}px`;
  document.documentElement.style.setProperty("--monitor-width", `${w / ratio}px`);
}

// The canvas's own pixels follow the pixels it covers on the screen, so that nothing rescales them.
function follow_pixels(entries) {
  const entry = entries[entries.length - 1];
  const ratio = window.devicePixelRatio || 1;
  let w = Math.round(entry.contentRect.width * ratio), h = Math.round(entry.contentRect.height * ratio);
  // The browser's own count, where it has one, snaps to the pixels exactly; an emulated screen's
  // may count CSS pixels instead, which the estimate tells apart.
  const exact = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
  if (exact && Math.abs(exact.inlineSize - w) <= 1 && Math.abs(exact.blockSize - h) <= 1) {
    w = exact.inlineSize;
    h = exact.blockSize;
  }
  if (w > 0 && h > 0 && (w !== canvas.width || h !== canvas.height)) {
    canvas.width = w;
    canvas.height = h;
    image = null;
    request_frame(true);
  }
}

export function toggle_fullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else monitor.requestFullscreen().catch(() => {});
}

// Sizes the monitor now and on every change of its place, and draws `running.module()` (null while
// there is none: the canvas keeps its last picture); `running.running()` tells whether the program
// still runs (once it has ended, its last frame stays and nothing blinks), `running.waiting()`
// whether it waits for a key (else it computes, and every display frame is drawn).
export function start_monitor(running) {
  program = running;
  const observer = new ResizeObserver(follow_pixels);
  try {
    observer.observe(canvas, { box: "device-pixel-content-box" });
  } catch (e) {
    observer.observe(canvas);
  }
  window.addEventListener("resize", fit_monitor);
  document.addEventListener("fullscreenchange", fit_monitor);
  document.addEventListener("visibilitychange", () => { if (!document.hidden) request_frame(true); });
  fit_monitor();
}

export { fit_monitor };
