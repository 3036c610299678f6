// Keyboard shortcuts for the controls that run the program or go back.
// A key works wherever the focus is, except in the terminal: there every
// key goes to the program.
//
// Why each key is its letter:
// - "s", "n" and "c" are gdb's short names for step, next and continue.
// - "f" is the first letter of finish (gdb's short name is "fin").
// - "i" is for "Indietro"; gdb has no such command.
// Each is a single letter without Ctrl or Alt. No browser reserves such a
// key for itself (as browsers do F5 and F11), and every layout with Latin
// letters has it.
//
// The key "b" sets a breakpoint; breakpoints.mjs handles it.
//
// Each button shows its key in a hint beside its name and in its
// aria-keyshortcuts attribute. The button's line of help in #help also
// names the key, and serves as the button's description.
export const CONTROL_KEYS = {
  s: ["step", "step-start"],
  n: ["next"],
  f: ["finish"],
  c: ["continue"],
  i: ["back"],
};

// Shows each key on its buttons. A key press clicks the first of its
// buttons that is enabled, not hidden, and for which MAY(button) is true.
export function takeControlKeys(may = () => true) {
  for (const [key, ids] of Object.entries(CONTROL_KEYS))
    for (const id of ids) {
      const button = document.getElementById(id);
      button.setAttribute("aria-keyshortcuts", key);
      const hint = document.createElement("kbd");
      hint.setAttribute("aria-hidden", "true");
      hint.textContent = key;
      button.append(" ", hint);
      // A screen reader reads the line of help with the button.
      const help = document.getElementById("help-" + id);
      const said = document.createElement("kbd");
      said.textContent = key;
      help.append(" Tasto: ", said, ".");
      button.setAttribute("aria-describedby", help.id);
    }
  document.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.target.closest?.("#terminal")) return;
    const ids = CONTROL_KEYS[event.key];
    const button = ids
      ?.map((id) => document.getElementById(id))
      .find((candidate) => !candidate.disabled && !candidate.hidden && may(candidate));
    if (!button) return;
    event.preventDefault();
    button.click();
  });
}
