// A run of VELDRIX or DRESK: a fresh WebAssembly module each time, its keys, its copy of the page's
// files and its end. On a page that may share memory with workers (a cross-origin isolated one),
// VELDRIX runs on a thread of its own, with the pixel engine's workers beside it, and the page's
// thread only draws and takes keys; elsewhere, and DRESK always, the module runs on the page's
// thread and hands the page its turn while it waits or computes.
const phosphors = { green: 0, amber: 1, white: 2 };

// Hands the page its turn: a message to itself is taken after the events and the drawing that
// wait, without the delay that nested timers get.
const turns = new MessageChannel();
const turn_waiters = [];
turns.port1.onmessage = () => { const w = turn_waiters.shift(); if (w) w(); };
const yield_turn = () => new Promise((resolve) => { turn_waiters.push(resolve); turns.port2.postMessage(0); });

// A module of one SIMD instruction: whether this browser takes WebAssembly SIMD.
export const simd_supported = typeof WebAssembly === "object" && WebAssembly.validate(new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]));

// Whether this page may share memory with workers, which only a cross-origin isolated page may.
export const shared_memory = typeof SharedArrayBuffer === "function" && self.crossOriginIsolated === true;

// The number of workers VELDRIX_THREADS takes on Linux, at most.
const most_workers = 256;

// The workers that compute beside VELDRIX's own thread: `?workers=N` in the page's address (0: the
// program's thread alone), else one fewer than the browser's processors, at least one. A value
// that is not such a number is told in `error`, and the default taken.
export function workers_asked(search) {
  const asked = new URLSearchParams(search).get("workers");
  const workers = Math.max(1, (navigator.hardwareConcurrency || 1) - 1);
  if (asked === null || asked === "") return { workers };
  if (/^[0-9]{1,3}$/.test(asked) && Number(asked) <= most_workers) return { workers: Number(asked) };
  return { workers, error: `?workers=${asked} is not a number of workers from 0 to ${most_workers}: ` +
                           `VELDRIX computes with ${workers}.` };
}

// Each program's module: a script that defines its factory, loaded when the program first runs.
const builds = {
  veldrix: { script: "veldrix.js", factory: "createVeldrix" },
  veldrix_threads: { script: "veldrix-threads.js", factory: "createVeldrixThreads" },
  dresk: { script: "dresk.js", factory: "createDresk" },
};
const factories = new Map();
function factory(build) {
  if (!factories.has(build.script)) {
    factories.set(build.script, new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = build.script;
      script.onload = () => resolve(window[build.factory]);
      script.onerror = () => {
        factories.delete(build.script);
        script.remove();
        reject(new Error(`${build.script} could not be loaded`));
      };
      document.head.append(script);
    }));
  }
  return factories.get(build.script);
}

// A module's memory as it is now: memory shared with workers may have grown on another thread.
export function module_memory(m) {
  return m.wasmMemory ? new Uint8Array(m.wasmMemory.buffer) : m.HEAPU8;
}

// `length` bytes of a module's memory from `ptr`, for a canvas, which takes no shared memory: the
// memory itself, or a copy of it where it is shared.
let canvas_copy = null;
export function module_bytes(m, ptr, length) {
  if (!m.wasmMemory) return new Uint8ClampedArray(m.HEAPU8.buffer, ptr, length);
  if (!canvas_copy || canvas_copy.length !== length) canvas_copy = new Uint8ClampedArray(length);
  canvas_copy.set(module_memory(m).subarray(ptr, ptr + length));
  return canvas_copy;
}

export function describe_end(program, status) {
  if (program === "dresk") {
    const verdicts = [
      "the port checks out completely OK",
      "the UART is good (internal test passed); the fault lies outside it",
      "the UART is bad (internal test failed)",
      "could not test",
      "the device setting is wrong",
    ];
    return `DRESK ended with exit status ${status}: ${verdicts[status] || "unknown status"}.`;
  }
  if (status === 3) return "VELDRIX ended with exit status 3: an arithmetic error.";
  return `VELDRIX ended with exit status ${status}.`;
}

export class Session {
  // `program` is "veldrix" or "dresk". The page's side, `hooks`: device (DRESK_DEVICE), workers (for
  // VELDRIX on a page that shares memory; null on one that does not), stored_files() (the files a
  // VELDRIX starts with), file_saved(name, bytes), screen_changed() (the monitor shows something new)
  // and ended(session).
  constructor(program, hooks) {
    this.program = program;
    this.hooks = hooks;
    this.module = null;
    this.files = program === "veldrix";
    this.workers = program === "veldrix" ? hooks.workers : null;
    this.ended = false;
    this.status = null;
    this.stderr = "";
    this.stdout = "";
    this.input_waiter = null;
    this.end_waiters = [];
    // The program's files: changes of the storage (name, bytes or null) wait until the program has
    // taken the files it starts with, which it does on its own thread, maybe after the module is there.
    this.files_loaded = false;
    this.early_files = new Map();
  }

  // Whether the program runs on threads of its own.
  get threaded() { return this.workers !== null; }

  async start() {
    const create = await factory(this.program === "dresk" ? builds.dresk
                                 : this.threaded ? builds.veldrix_threads : builds.veldrix);
    const self = this;
    const hooks = this.hooks;
    const files = this.files ? await hooks.stored_files() : [];
    const settings = { DRESK_DEVICE: hooks.device, VELDRIX_THREADS: String(this.workers ?? 0) };
    const page = {
      threads: this.workers ?? 0,
      yieldTurn: yield_turn,
      waitForInput: () => new Promise((resolve) => { self.input_waiter = resolve; }),
      loadStoredFiles: (module) => {
        self.module = module;  // the program starts before the module's promise settles
        self.files_loaded = true;
        for (const f of files) self.put_file(f.name, f.bytes);
        // Files stored or deleted since the storage was read, while the module was loading.
        for (const [name, bytes] of self.early_files) bytes ? self.put_file(name, bytes) : self.remove_file(name);
        self.early_files.clear();
      },
      setting: (name) => settings[name] || "",
      fileSaved: (name, bytes) => hooks.file_saved(name, bytes),
      screenChanged: () => hooks.screen_changed(),
      programEnded: (status, stderr, stdout) => self.program_ended(status, stderr, stdout),
    };
    this.module = await create({
      page,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
  }

  // Ends the module's workers once the program is over and another takes its place.
  dispose() {
    if (this.module && this.module.PThread) this.module.PThread.terminateAllThreads();
  }

  set_phosphor(name) {
    if (this.module) this.module._web_set_phosphor(phosphors[name] || 0);
  }

  // The faults the simulated 8250 knows, as DRESK itself names them.
  fault_names() {
    return this.module.UTF8ToString(this.module._web_fault_names()).split(", ");
  }

  // Calls the module with strings (UTF-8) as its first arguments.
  call_with_strings(fn, strings, ...rest) {
    const m = this.module;
    const ptrs = strings.map((s) => {
      const size = m.lengthBytesUTF8(s) + 1;
      const ptr = m._malloc(size);
      m.stringToUTF8(s, ptr, size);
      return ptr;
    });
    const result = m[fn](...ptrs, ...rest);
    for (const ptr of ptrs) m._free(ptr);
    return result;
  }

  put_file(name, bytes) {
    const m = this.module;
    if (!this.files_loaded) {
      this.early_files.set(name, bytes);
      return;
    }
    const data = m._malloc(Math.max(bytes.length, 1));
    module_memory(m).set(bytes, data);
    this.call_with_strings("_web_file_put", [name], data, bytes.length);
    m._free(data);
  }

  remove_file(name) {
    if (this.files_loaded) this.call_with_strings("_web_file_remove", [name]);
    else this.early_files.set(name, null);
  }

  // A key as the browser names it (its event's code and key), with the modifier bits it was typed
  // with; true when the PC took it. The shift flags follow modifiers() alone.
  key(code, key, bits, repeat) {
    if (!this.module || this.ended) return false;
    const taken = this.call_with_strings("_web_key", [code, key], bits, repeat ? 1 : 0);
    this.wake();
    return taken !== 0;
  }

  modifiers(bits) {
    if (this.module && !this.ended) this.module._web_modifiers(bits);
  }

  wake() {
    const w = this.input_waiter;
    this.input_waiter = null;
    if (w) w();
  }

  program_ended(status, stderr, stdout) {
    this.ended = true;
    this.status = status;
    this.stderr = stderr;
    this.stdout = stdout;
    this.hooks.ended(this);
    for (const w of this.end_waiters.splice(0)) w();
  }

  // Asks the program to end and waits until it has.
  stop() {
    if (this.ended || !this.module) return Promise.resolve();
    return new Promise((resolve) => {
      this.end_waiters.push(resolve);
      this.module._web_quit();
      this.wake();
    });
  }

  // For the page's checks: the text screen as text (25 lines), "" while the graphics page shows;
  // the module's state (bit 0: it waits for a key; bit 1: the graphics page shows).
  screen_text() { return this.module ? this.module.UTF8ToString(this.module._web_screen_text()) : ""; }
  // The graphics page's 32,768 bytes, as a screen file saved now would hold them.
  graphics_page() {
    if (!this.module) return new Uint8Array(0x8000);
    const at = this.module._web_graphics_page();
    return module_memory(this.module).slice(at, at + 0x8000);
  }
  state() { return this.module ? this.module._web_state() : 0; }
}
