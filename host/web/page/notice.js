// The page's notice under the monitor: one line of text, with a button where there is something to do.
const notice = document.getElementById("notice");

export function show_notice(text, action) {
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

export function hide_notice() {
  notice.hidden = true;
}

// An error as one line of a notice.
export const reason = (e) => (e && e.message ? e.message : String(e));
