// The page's notices under the monitor. A new notice takes the place of the last one, but one that
// offers something to do (a Download) is never replaced by one that does not; and an offer marked
// `keep` (a picture the storage could not keep, which exists nowhere else) stays, with a Dismiss
// button, until the user dismisses it, whatever is told after it.
const area = document.getElementById("notice");

function entry_button(label, run) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = label;
  button.onclick = () => { run(); button.blur(); };
  return button;
}

function drop(test) {
  for (const entry of [...area.children]) if (test(entry)) entry.remove();
  area.hidden = area.children.length === 0;
}

// `action`: {label, run, keep}, or nothing.
export function show_notice(text, action) {
  const kind = !action ? "plain" : action.keep ? "kept" : "offer";
  drop((entry) => entry.dataset.kind === "plain" || (kind !== "plain" && entry.dataset.kind === "offer"));
  const entry = document.createElement("p");
  entry.dataset.kind = kind;
  entry.textContent = text;
  if (action) entry.append(" ", entry_button(action.label, action.run));
  if (kind === "kept") entry.append(" ", entry_button("Dismiss", () => drop((e) => e === entry)));
  area.append(entry);
  area.hidden = false;
}

// A new run: every notice goes but the kept offers.
export function clear_notices() {
  drop((entry) => entry.dataset.kind !== "kept");
}

// An error as one line of a notice.
export const reason = (e) => (e && e.message ? e.message : String(e));
