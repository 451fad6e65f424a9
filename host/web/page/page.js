// The page around the programs: it starts VELDRIX or DRESK as a fresh WebAssembly module, draws the
// module's monitor picture on the canvas, passes it the keyboard, keeps the screen files in the
// browser's IndexedDB and tells how the program ended. Nothing leaves the user's machine.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");

  // --- The page's storage: one IndexedDB object store of files, by name. ---
  const storage = {
    db: null,
    open() {
      if (this.db) return Promise.resolve(this.db);
      return new Promise((resolve, reject) => {
        const request = indexedDB.open("veldrix", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("files", { keyPath: "name" });
        request.onsuccess = () => resolve((this.db = request.result));
        request.onerror = () => reject(request.error);
      });
    },
    async run(mode, work) {
      const db = await this.open();
      return new Promise((resolve, reject) => {
        const tx = db.transaction("files", mode);
        const request = work(tx.objectStore("files"));
        tx.oncomplete = () => resolve(request && request.result);
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error);
      });
    },
    all() { return this.run("readonly", (s) => s.getAll()); },
    get(name) { return this.run("readonly", (s) => s.get(name)); },
    put(name, bytes) { return this.run("readwrite", (s) => s.put({ name, bytes, stored: Date.now() })); },
    remove(name) { return this.run("readwrite", (s) => s.delete(name)); },
  };

  // The largest file the storage takes: far more than any screen file (at most 65,536 bytes).
  const largest_file = 1 << 20;
  const name_chars = 13;  // a DOS file name as the program asks for it

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function show_notice(text, action) {
    const notice = $("notice");
    notice.textContent = text;
    if (action) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = action.label;
      button.onclick = () => { action.run(); button.blur(); };
      notice.append(" ", button);
    }
    notice.hidden = false;
  }

  async function list_files() {
    let files = [];
    try {
      files = await storage.all();
    } catch (e) {
      show_notice(`The page's storage cannot be read: ${e && e.message ? e.message : e}`);
    }
    files.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    const body = $("file-list");
    body.replaceChildren();
    for (const f of files) {
      const row = document.createElement("tr");
      row.dataset.name = f.name;
      const cell = (text, cls) => {
        const td = document.createElement("td");
        td.textContent = text;
        if (cls) td.className = cls;
        row.append(td);
        return td;
      };
      cell(f.name, "name");
      cell(String(f.bytes.length), "size");
      cell(new Date(f.stored).toLocaleString());
      const actions = cell("");
      const button = (label, run) => {
        const b = document.createElement("button");
        b.type = "button";
        b.textContent = label;
        b.className = label.toLowerCase();
        b.onclick = () => { run(); b.blur(); };
        actions.append(b, " ");
      };
      button("Download", () => download(f.name, f.bytes));
      button("Delete", async () => {
        try {
          await storage.remove(f.name);
          if (session && session.files) session.remove_file(f.name);
        } catch (e) {
          show_notice(`"${f.name}" could not be deleted: ${e && e.message ? e.message : e}`);
        }
        list_files();
      });
      body.append(row);
    }
    $("no-files").hidden = files.length > 0;
  }

  // A local file put into the storage under its own name, cut to 13 characters as the program cuts
  // a typed name, so that "View a screen" can find it.
  async function add_file(file) {
    if (file.size > largest_file) {
      show_notice(`"${file.name}" is not stored: it is ${file.size} bytes, and a screen file is at most 65,536.`);
      return;
    }
    const chars = Array.from(file.name);
    const name = chars.slice(0, name_chars).join("");
    const bytes = new Uint8Array(await file.arrayBuffer());
    try {
      const old = await storage.get(name);
      await storage.put(name, bytes);
      if (session && session.files) session.put_file(name, bytes);
      const cut = chars.length > name_chars ? ` as "${name}" (names are at most ${name_chars} characters)` : "";
      show_notice(`"${file.name}" is stored${cut}${old ? ", in place of the file of that name" : ""}.`);
    } catch (e) {
      show_notice(`"${file.name}" is not stored: ${e && e.message ? e.message : e}`);
    }
    list_files();
  }

  // --- The running program: one module instance per run. ---
  let session = null;
  let phosphor = localStorage.getItem("veldrix-phosphor") || "green";
  const phosphors = { green: 0, amber: 1, white: 2 };

  // Hands the page its turn: a message to itself is taken after the events and the drawing that
  // wait, without the delay that nested timers get.
  const turns = new MessageChannel();
  const turn_waiters = [];
  turns.port1.onmessage = () => { const w = turn_waiters.shift(); if (w) w(); };
  const yield_turn = () => new Promise((resolve) => { turn_waiters.push(resolve); turns.port2.postMessage(0); });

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

  // The faults the simulated 8250 knows, as DRESK itself names them.
  function offer_faults(module) {
    const select = $("fault");
    if (select.options.length > 1) return;
    for (const name of module.UTF8ToString(module._web_fault_names()).split(", ")) {
      const option = document.createElement("option");
      option.value = option.textContent = name;
      select.append(option);
    }
  }

  function describe_end(program, status) {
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

  class Session {
    constructor(program) {
      this.program = program;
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
      const device = dresk_device();
      const page = {
        yieldTurn: yield_turn,
        waitForInput: () => new Promise((resolve) => { self.input_waiter = resolve; }),
        loadStoredFiles: async (module) => {
          self.module = module;  // the program starts before the module's promise settles
          let files = [];
          try {
            files = await storage.all();
          } catch (e) {
            show_notice(`The page's storage cannot be read: ${e && e.message ? e.message : e}`);
          }
          for (const f of files) self.put_file(f.name, f.bytes);
        },
        setting: (name) => (name === "DRESK_DEVICE" ? device : ""),
        fileSaved: (name, bytes) => self.file_saved(name, bytes),
        programEnded: (status, stderr, stdout) => self.program_ended(status, stderr, stdout),
      };
      this.module = await create({
        page,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
      this.set_phosphor();
      if (this.program === "dresk") offer_faults(this.module);
    }

    set_phosphor() {
      if (this.module) this.module._web_set_phosphor(phosphors[phosphor] || 0);
    }

    // Calls the module with a name as its first argument, in UTF-8.
    call_with_name(fn, name, ...rest) {
      const m = this.module;
      const size = m.lengthBytesUTF8(name) + 1;
      const ptr = m._malloc(size);
      m.stringToUTF8(name, ptr, size);
      const result = m[fn](ptr, ...rest);
      m._free(ptr);
      return result;
    }

    put_file(name, bytes) {
      const m = this.module;
      const data = m._malloc(Math.max(bytes.length, 1));
      m.HEAPU8.set(bytes, data);
      this.call_with_name("_web_file_put", name, data, bytes.length);
      m._free(data);
    }

    remove_file(name) {
      this.call_with_name("_web_file_remove", name);
    }

    async file_saved(name, bytes) {
      try {
        await storage.put(name, bytes);
        show_notice(`"${name}" is saved in the page's storage.`, { label: "Download", run: () => download(name, bytes) });
      } catch (e) {
        show_notice(`"${name}" could not be kept in the page's storage (${e && e.message ? e.message : e}); download it now.`,
                    { label: "Download", run: () => download(name, bytes) });
      }
      list_files();
    }

    key(event, repeat) {
      if (!this.module || this.ended) return false;
      const m = this.module;
      const code = event.code || "", key = event.key || "";
      const a = m.lengthBytesUTF8(code) + 1, b = m.lengthBytesUTF8(key) + 1;
      const cp = m._malloc(a), kp = m._malloc(b);
      m.stringToUTF8(code, cp, a);
      m.stringToUTF8(key, kp, b);
      const taken = m._web_key(cp, kp, modifier_bits(event, true), repeat ? 1 : 0);
      m._free(cp);
      m._free(kp);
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
      draw_frame(true);
      $("ended-text").textContent = describe_end(this.program, status);
      $("ended-messages").textContent = stderr;
      $("ended").hidden = false;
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
  }

  // A module of one SIMD instruction: whether this browser takes WebAssembly SIMD.
  const simd_supported = typeof WebAssembly === "object" && WebAssembly.validate(new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]));

  async function start(program) {
    const old = session;
    session = null;
    if (old) await old.stop();
    $("ended").hidden = true;
    $("notice").hidden = true;
    $("caption").textContent = program.toUpperCase();
    const next = new Session(program);
    session = next;
    try {
      await next.start();
    } catch (e) {
      show_notice(simd_supported ? `The program could not be started: ${e && e.message ? e.message : e}`
                                 : "This browser lacks WebAssembly SIMD, which the programs compute with: they need " +
                                   "Chrome or Edge 91, Firefox 89, Safari 16.4 or a later one.");
    }
  }

  // --- The monitor: the module's frame on the canvas, at most once a display frame. ---
  let caption = "";
  function draw_frame(again) {
    const s = session;
    if (!s || !s.module) return;
    const m = s.module;
    const now = performance.now();
    const ptr = m._web_frame(now, again ? 1 : 0);
    if (ptr) {
      const w = m._web_frame_width(), h = m._web_frame_height();
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
      }
      if (w > 0 && h > 0) context.putImageData(new ImageData(new Uint8ClampedArray(m.HEAPU8.buffer, ptr, w * h * 4), w, h), 0, 0);
    }
    const text = m.UTF8ToString(m._web_caption(now));
    if (text !== caption) {
      caption = text;
      $("caption").textContent = text;
      document.title = text;
    }
  }
  function tick() {
    draw_frame(false);
    requestAnimationFrame(tick);
  }

  // The canvas as large as its place allows, in the monitor's 4:3 shape.
  function fit_monitor() {
    const monitor = $("monitor");
    const full = document.fullscreenElement === monitor;
    const width = full ? window.innerWidth : monitor.clientWidth;
    const height = full ? window.innerHeight : Math.max(240, window.innerHeight - 150);
    const w = Math.min(width, Math.floor((height * 4) / 3));
    canvas.style.width = `${w}px`;
    canvas.style.height = `${Math.floor((w * 3) / 4)}px`;
  }

  function toggle_fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $("monitor").requestFullscreen().catch(() => {});
  }

  // --- The keyboard. ---
  const held = new Set();  // the modifier keys held, by code
  function modifier_bits(event, from_event) {
    let bits = 0;
    if (held.has("ShiftLeft")) bits |= 1;
    if (held.has("ShiftRight")) bits |= 2;
    if (held.has("ControlLeft") || held.has("ControlRight")) bits |= 4;
    if (held.has("AltLeft") || held.has("AltRight")) bits |= 8;
    if (from_event && event.getModifierState) {
      if (event.getModifierState("CapsLock")) bits |= 16;
      if (event.getModifierState("NumLock")) bits |= 32;
      if (event.getModifierState("ScrollLock")) bits |= 64;
      // AltGr types characters: not Ctrl and Alt to the PC.
      if (event.getModifierState("AltGraph")) bits &= ~12;
    }
    return bits;
  }
  const modifier_codes = { Shift: "ShiftLeft", Control: "ControlLeft", Alt: "AltLeft" };
  function modifier_code(event) {
    if (/^(Shift|Control|Alt)(Left|Right)$/.test(event.code)) return event.code;
    return modifier_codes[event.key] || null;
  }
  // Keys typed into the page's own controls stay there.
  const typing_in_page = (event) => {
    const t = event.target;
    return t && (t.tagName === "INPUT" && t.type !== "radio" && t.type !== "file" || t.tagName === "SELECT" || t.tagName === "TEXTAREA");
  };

  // A modifier let go or pressed while the page did not see it (in another window, say) is put
  // right by the next key event, which tells which modifiers are down.
  function match_held(event) {
    for (const [name, left, right] of [["Shift", "ShiftLeft", "ShiftRight"], ["Control", "ControlLeft", "ControlRight"],
                                       ["Alt", "AltLeft", "AltRight"]]) {
      const down = event.getModifierState ? event.getModifierState(name) : false;
      if (!down) {
        held.delete(left);
        held.delete(right);
      } else if (!held.has(left) && !held.has(right)) {
        held.add(left);
      }
    }
  }

  window.addEventListener("keydown", (event) => {
    if (typing_in_page(event)) return;
    if (event.code === "F11") {
      event.preventDefault();
      if (!event.repeat) toggle_fullscreen();
      return;
    }
    const mod = modifier_code(event);
    if (!mod) match_held(event);
    if (mod) {
      held.add(mod);
      if (session) session.modifiers(modifier_bits(event, true));
      event.preventDefault();
      return;
    }
    if (session && session.key(event, event.repeat)) event.preventDefault();
  });
  window.addEventListener("keyup", (event) => {
    const mod = modifier_code(event);
    if (!mod) return;
    held.delete(mod);
    if (mod.endsWith("Left")) held.delete(mod.replace("Left", "Right"));  // a key's name alone: both go up
    if (session) session.modifiers(modifier_bits(event, true));
  });
  // Keys let go while the page is not looked at would seem held for ever.
  const release_all = () => {
    held.clear();
    if (session) session.modifiers(0);
  };
  window.addEventListener("blur", release_all);
  document.addEventListener("visibilitychange", () => { if (document.hidden) release_all(); });

  // A click anywhere but on a control gives the keyboard back to the program.
  document.addEventListener("click", (event) => {
    if (!typing_in_page(event) && document.activeElement && document.activeElement !== document.body) {
      if (event.target.tagName !== "SELECT") document.activeElement.blur();
    }
  });

  // --- Dropped files. ---
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    for (const file of event.dataTransfer.files) await add_file(file);
  });
  $("add-files").addEventListener("change", async (event) => {
    for (const file of event.target.files) await add_file(file);
    event.target.value = "";
    event.target.blur();
  });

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
  $("phosphor").value = phosphor;
  $("phosphor").addEventListener("change", (e) => {
    phosphor = e.target.value;
    localStorage.setItem("veldrix-phosphor", phosphor);
    if (session) session.set_phosphor();
    draw_frame(true);
    e.target.blur();
  });
  window.addEventListener("resize", fit_monitor);
  document.addEventListener("fullscreenchange", fit_monitor);

  // For the page's own checks: the state of the run, without reaching into the module.
  window.veldrixPage = {
    get program() { return session && session.program; },
    get ended() { return !!(session && session.ended); },
    get status() { return session ? session.status : null; },
    get stderr() { return session ? session.stderr : ""; },
    get stdout() { return session ? session.stdout : ""; },
    // The text screen as text (25 lines), "" while the graphics page shows.
    screenText() { return session && session.module ? session.module.UTF8ToString(session.module._web_screen_text()) : ""; },
    // Whether the program waits for a key, and whether the graphics page shows.
    get waiting() { return !!(session && session.module && !session.ended && (session.module._web_state() & 1)); },
    get graphics() { return !!(session && session.module && (session.module._web_state() & 2)); },
    restart,
  };

  $("dresk-choice").hidden = chosen_program() !== "dresk";
  fit_monitor();
  list_files();
  requestAnimationFrame(tick);
  restart();
})();
