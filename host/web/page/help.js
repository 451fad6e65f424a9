// The help beside (or under) the monitor: the chosen program's, folded away when the user folds it,
// and kept so for the next visit.
const $ = (id) => document.getElementById(id);
const remembered = "veldrix-help";

export function show_help_for(program) {
  $("help-veldrix").hidden = program !== "veldrix";
  $("help-dresk").hidden = program !== "dresk";
}

export function keep_help_folding() {
  const help = $("help");
  if (localStorage.getItem(remembered) === "folded") help.open = false;
  help.addEventListener("toggle", () => localStorage.setItem(remembered, help.open ? "open" : "folded"));
}
