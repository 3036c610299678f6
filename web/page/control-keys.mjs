// A key for each control that runs the program or goes back, wherever the
// keyboard is but in the terminal, which keeps every key for the program.
// "s", "n" and "c" are gdb's own short names for step, next and continue,
// "f" is finish's first letter (gdb's short name is "fin"), and "i" is for
// "Indietro", which gdb has none for: single letters, without Ctrl or Alt,
// which no engine keeps for itself (as F5 and F11 are), and the same in
// every engine, on any layout with Latin letters.
// "b" sets a breakpoint on the line that has the keyboard (breakpoints.mjs).
// Each button says its key, in a hint beside its name and in
// aria-keyshortcuts, and so does its line of help on the page (#help),
// which is the button's description.
export const CONTROL_KEYS = {
  s: ["step", "step-start"],
  n: ["next"],
  f: ["finish"],
  c: ["continue"],
  i: ["back"],
};

// Shows each key on its buttons, and has it press the first of them that
// is enabled and that MAY (given the button) allow.
export function takeControlKeys(may = () => true) {
  for (const [key, ids] of Object.entries(CONTROL_KEYS))
    for (const id of ids) {
      const button = document.getElementById(id);
      button.setAttribute("aria-keyshortcuts", key);
      const hint = document.createElement("kbd");
      hint.setAttribute("aria-hidden", "true");
      hint.textContent = key;
      button.append(" ", hint);
      // Its line of help, which a screen reader says with the button.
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
