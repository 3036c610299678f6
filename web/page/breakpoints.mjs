// The breakpoints set in the code views. A breakpoint is toggled by a
// click or a tap on the toggle before a line's number, or by the key "b"
// on the focused line. A line with a breakpoint shows "●" in its toggle,
// and the toggle is marked as pressed.
//
// A breakpoint stops the program where gdb's "break FILE:LINE" would. It
// stops at the rows that the page's build marks for that line, in each
// function that has code on the line, including each instance of a
// template. For a line with no code of its own, it stops at the next line
// with code in the same function. The facts that come with the program
// give, by file and line, the line where a breakpoint stops, or 0 where
// there is none (probes.mjs). A line with 0 cannot take a breakpoint, and
// its toggle is disabled.
import { codeViews } from "./run-views.mjs";

export const BREAKPOINT_KEY = "b";

// Makes the page's breakpoints over the code views.
// BREAKPOINT_LINES[file][line - 1] is the line where a breakpoint on that
// line stops, or 0. CHANGED() is called whenever a breakpoint is set or
// cleared.
export function pageBreakpoints(breakpointLines, changed) {
  // The lines with a breakpoint, as "FILE:LINE". FILE is the file's index
  // in codeViews().
  const set = new Set();
  // The lines where those breakpoints stop, in the same form, to compare
  // with the places the stepper reports.
  let stopLines = new Set();
  const key = (file, line) => `${file}:${line}`;
  const stopsAt = (file, line) => breakpointLines[file]?.[line - 1] ?? 0;
  let drawn = false;

  function draw() {
    for (const [file, view] of codeViews().entries())
      view.lines.forEach((line, index) => {
        const on = set.has(key(file, index + 1));
        const toggle = line.firstChild;
        toggle.setAttribute("aria-pressed", String(on));
        toggle.textContent = on ? "●" : "";
        toggle.disabled = !stopsAt(file, index + 1);
        toggle.setAttribute(
          "aria-label",
          toggle.disabled
            ? `Riga ${index + 1}: nessun codice su cui fermarsi`
            : `Punto di interruzione alla riga ${index + 1}`,
        );
        line.classList.toggle("has-breakpoint", on);
      });
    drawn = true;
  }

  function update() {
    stopLines = new Set(
      [...set].map((entry) => entry.split(":").map(Number)).map(([f, l]) => key(f, stopsAt(f, l))),
    );
    draw();
    changed();
  }

  function toggle(file, line) {
    if (!stopsAt(file, line)) return;
    const entry = key(file, line);
    if (!set.delete(entry)) set.add(entry);
    update();
  }

  const placeOf = (element) => {
    const line = element.closest?.(".line");
    for (const [file, view] of codeViews().entries()) {
      const at = view.lines.indexOf(line);
      if (at >= 0) return { file, line: at + 1 };
    }
    return null;
  };
  document.getElementById("breakpoint-key").textContent = BREAKPOINT_KEY;
  const section = document.getElementById("code");
  section.addEventListener("click", (event) => {
    if (!event.target.closest?.("[data-breakpoint]")) return;
    const place = placeOf(event.target);
    if (place) toggle(place.file, place.line);
  });
  section.addEventListener("keydown", (event) => {
    if (event.key !== BREAKPOINT_KEY || event.altKey || event.ctrlKey || event.metaKey) return;
    const place = placeOf(event.target);
    if (!place) return;
    event.preventDefault();
    event.stopPropagation();
    toggle(place.file, place.line);
  });

  return {
    // Draws the toggles. The page calls it once the code views are made.
    draw: () => drawn || draw(),
    // Whether a breakpoint stops the program at PLACE ({ file, line }).
    has: (place) => stopLines.has(key(place.file, place.line)),
    get size() {
      return set.size;
    },
    // The breakpoints set, sorted by file (in the views' order) and then
    // by line. Each is { file: its name, line }.
    list() {
      const names = codeViews().map((view) => view.name);
      return [...set]
        .map((entry) => entry.split(":").map(Number))
        .sort(([fa, la], [fb, lb]) => fa - fb || la - lb)
        .map(([file, line]) => ({ file: names[file], line }));
    },
    // Replaces the breakpoints with LIST, in the form list() returns, and
    // returns true. Each entry must name a line of a file shown where a
    // breakpoint can stop, and LIST must be in list()'s order, without
    // duplicates. Otherwise nothing changes, and it returns false.
    replace(list) {
      const names = codeViews().map((view) => view.name);
      const entries = list.map(({ file, line }) => [names.indexOf(file), line]);
      const valid = entries.every(
        ([file, line], index) =>
          file >= 0 &&
          line <= codeViews()[file].lines.length &&
          stopsAt(file, line) > 0 &&
          (index === 0 ||
            entries[index - 1][0] < file ||
            (entries[index - 1][0] === file && entries[index - 1][1] < line)),
      );
      if (!valid) return false;
      set.clear();
      for (const [file, line] of entries) set.add(key(file, line));
      update();
      return true;
    },
  };
}
