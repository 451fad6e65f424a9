// The page's files: screen files kept in the browser's IndexedDB by name, listed with their downloads,
// and added from the file control or by dropping them on the page. The running program holds a copy
// of them (its DOS files); the page keeps that copy in step with what it stores and deletes.
import { reason, show_notice } from "./notice.js";

const $ = (id) => document.getElementById(id);

// One IndexedDB object store of files, by name.
export const storage = {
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

// The largest file the storage takes: the largest screen file, a page whose every byte is a line end.
const largest_file = 65536;
const name_chars = 13;  // a DOS file name as the program asks for it

// The running program's copy of the files ({put_file, remove_file}), or null.
let program_files = null;
export function follow_program(files) {
  program_files = files;
}

// The listing tells when the storage cannot be read; notices are kept for what the user did.
function tell_unreadable(e) {
  $("no-files").textContent = `The page's storage cannot be read: ${reason(e)}`;
  $("no-files").hidden = false;
}

// Every file stored, for a program that starts; [] when the storage cannot be read.
export async function stored_files() {
  try {
    return await storage.all();
  } catch (e) {
    tell_unreadable(e);
    return [];
  }
}

// The other tabs of this page keep their listing and their program's files in step with this one's:
// each change of the storage names the file, and a tab that hears of it reads that file again.
const tabs = typeof BroadcastChannel === "function" ? new BroadcastChannel("veldrix-files") : null;
function tell_tabs(name) {
  if (tabs) tabs.postMessage({ name });
}
if (tabs) {
  tabs.onmessage = async (event) => {
    const name = event.data && event.data.name;
    if (typeof name !== "string") return;
    const files = program_files;
    try {
      const f = await storage.get(name);
      if (files) f ? files.put_file(f.name, f.bytes) : files.remove_file(name);
    } catch (e) {
      // The storage cannot be read here: the listing says so.
    }
    list_files();
  };
}

// Characters shown as \u{...} in a message: controls, and the invisible ones that reorder or hide text.
const shown_name = (name) => name.replace(/[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu, (c) => `\\u{${c.codePointAt(0).toString(16).toUpperCase()}}`);

// Code page 437's characters from 80h to FEh (FFh is a blank); 21h-7Eh are ASCII's.
const cp437_high = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧" +
                   "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■";

// The characters code page 437 shows for the codes the PC's keyboard types as control characters.
const cp437_controls = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂";

// Why the program could never open a file of this name, or null: it takes a name up to the first
// blank, types no control character, and knows only code page 437's characters.
function name_problem(name) {
  for (const c of name) {
    if (/\s/u.test(c)) return "its name holds a blank, and the program takes a name only up to the first blank";
    if (/[\p{Cc}\p{Cf}]/u.test(c) || cp437_controls.includes(c))
      return "its name holds a control character, which cannot be typed at the program";
    if (!(c >= "!" && c <= "~") && !cp437_high.includes(c))
      return `"${c}" is not one of the PC's characters (code page 437), so its name cannot be typed at the program`;
  }
  return null;
}

export function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

export async function list_files() {
  let files = [];
  try {
    files = await storage.all();
  } catch (e) {
    tell_unreadable(e);
    $("file-list").replaceChildren();
    return;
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
        if (program_files) program_files.remove_file(f.name);
        tell_tabs(f.name);
      } catch (e) {
        show_notice(`"${f.name}" could not be deleted: ${reason(e)}`);
      }
      list_files();
    });
    body.append(row);
  }
  $("no-files").textContent = "No files stored yet.";
  $("no-files").hidden = files.length > 0;
}

// A local file put into the storage under its own name, cut to 13 characters as the program cuts
// a typed name, so that "View a screen" can find it.
async function add_file(file) {
  const chars = Array.from(file.name);
  const name = chars.slice(0, name_chars).join("");
  const refuse = (why) => show_notice(`"${shown_name(file.name)}" is not stored: ${why}.`);
  if (file.size > largest_file) {
    refuse(`it is ${file.size.toLocaleString("en")} bytes, and a screen file is at most ${largest_file.toLocaleString("en")}`);
    return;
  }
  const problem = name_problem(name);
  if (problem) {
    refuse(problem);
    return;
  }
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const old = await storage.get(name);
    await storage.put(name, bytes);
    if (program_files) program_files.put_file(name, bytes);
    tell_tabs(name);
    const cut = chars.length > name_chars ? ` as "${name}" (names are at most ${name_chars} characters)` : "";
    show_notice(`"${file.name}" is stored${cut}${old ? ", in place of the file of that name" : ""}.`);
  } catch (e) {
    refuse(reason(e));
  }
  list_files();
}

// A picture the program saved: kept in the storage and offered as a download.
export async function keep_saved(name, bytes) {
  const run = () => download(name, bytes);
  try {
    await storage.put(name, bytes);
    tell_tabs(name);
    show_notice(`"${name}" is saved in the page's storage.`, { label: "Download", run });
  } catch (e) {
    // The picture is nowhere else: its offer stays until it is dismissed.
    show_notice(`"${name}" could not be kept in the page's storage (${reason(e)}); download it now.`,
                { label: "Download", run, keep: true });
  }
  list_files();
}

// The file control and files dropped anywhere on the page.
export function take_added_files() {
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
}
