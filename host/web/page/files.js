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

// The largest file the storage takes: far more than any screen file (at most 65,536 bytes).
const largest_file = 1 << 20;
const name_chars = 13;  // a DOS file name as the program asks for it

// The running program's copy of the files ({put_file, remove_file}), or null.
let program_files = null;
export function follow_program(files) {
  program_files = files;
}

// Every file stored, for a program that starts; [] (with a notice) when the storage cannot be read.
export async function stored_files() {
  try {
    return await storage.all();
  } catch (e) {
    show_notice(`The page's storage cannot be read: ${reason(e)}`);
    return [];
  }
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
    show_notice(`The page's storage cannot be read: ${reason(e)}`);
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
      } catch (e) {
        show_notice(`"${f.name}" could not be deleted: ${reason(e)}`);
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
    if (program_files) program_files.put_file(name, bytes);
    const cut = chars.length > name_chars ? ` as "${name}" (names are at most ${name_chars} characters)` : "";
    show_notice(`"${file.name}" is stored${cut}${old ? ", in place of the file of that name" : ""}.`);
  } catch (e) {
    show_notice(`"${file.name}" is not stored: ${reason(e)}`);
  }
  list_files();
}

// A picture the program saved: kept in the storage and offered as a download.
export async function keep_saved(name, bytes) {
  const offer = { label: "Download", run: () => download(name, bytes) };
  try {
    await storage.put(name, bytes);
    show_notice(`"${name}" is saved in the page's storage.`, offer);
  } catch (e) {
    show_notice(`"${name}" could not be kept in the page's storage (${reason(e)}); download it now.`, offer);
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
