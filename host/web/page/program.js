// A run of VELDRIX or DRESK: a fresh WebAssembly module each time, its keys, its copy of the page's
// files and its end. The module runs on the page's thread and hands the page its turn while it waits
// or computes.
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
  // `program` is "veldrix" or "dresk". The page's side, `hooks`: device (DRESK_DEVICE), stored_files()
  // (the files a VELDRIX starts with), file_saved(name, bytes) and ended(session).
  constructor(program, hooks) {
    this.program = program;
    this.hooks = hooks;
    this.module = null;
    this.files = program === "veldrix";
    this.ended = false;
    this.status = null;
    this.stderr = "";
    this.stdout = "";
    this.input_waiter = null;
    this.end_waiters = [];
  }

  async start() {
    const create = this.program === "veldrix" ? window.createVeldrix : window.createDresk;
    const self = this;
    const hooks = this.hooks;
    const page = {
      yieldTurn: yield_turn,
      waitForInput: () => new Promise((resolve) => { self.input_waiter = resolve; }),
      loadStoredFiles: async (module) => {
        self.module = module;  // the program starts before the module's promise settles
        for (const f of await hooks.stored_files()) self.put_file(f.name, f.bytes);
      },
      setting: (name) => (name === "DRESK_DEVICE" ? hooks.device : ""),
      fileSaved: (name, bytes) => hooks.file_saved(name, bytes),
      programEnded: (status, stderr, stdout) => self.program_ended(status, stderr, stdout),
    };
    this.module = await create({
      page,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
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
    const data = m._malloc(Math.max(bytes.length, 1));
    m.HEAPU8.set(bytes, data);
    this.call_with_strings("_web_file_put", [name], data, bytes.length);
    m._free(data);
  }

  remove_file(name) {
    this.call_with_strings("_web_file_remove", [name]);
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
  state() { return this.module ? this.module._web_state() : 0; }
}
