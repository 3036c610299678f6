// The breakpoints set in the code views: a toggle before each line's
// number (a click or a tap), or the key "b" on a line that has the
// keyboard. A line that is set shows "●" in its own text, and its toggle
// is pressed. A breakpoint stops the program where a debugger's "break
// FILE:LINE" does: at the rows the page's build marks for that line in
// each function, each instance of a template among them, or, for a line
// with no code of its own, for the next line that has some in the same
// function (the facts that come with the program give, by file and line,
// that line, or 0 where there is none: probes.mjs). A line with none is
// no place for a breakpoint, and its toggle is disabled.
import { codeViews } from "./run-views.mjs";

export const BREAKPOINT_KEY = "b";

// The page's breakpoints, over the code views, with where each stops as
// BREAKPOINT_LINES say (by file, then line from 1); CHANGED is called
// whenever one is set or cleared.
export function pageBreakpoints(breakpointLines, changed) {
  // The lines set, as "FILE:LINE", FILE the file's place among the views.
  const set = new Set();
  // The lines where those stop, as the stepper reports places.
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
    // Draws the toggles, once the code views are made.
    draw: () => drawn || draw(),
    // Whether the program, at PLACE ({ file, line }), is where one stops.
    has: (place) => stopLines.has(key(place.file, place.line)),
    get size() {
      return set.size;
    },
    // Those set, by file in the views' order and then by line, each
    // { file (its name), line }.
    list() {
      const names = codeViews().map((view) => view.name);
      return [...set]
        .map((entry) => entry.split(":").map(Number))
        .sort(([fa, la], [fb, lb]) => fa - fb || la - lb)
        .map(([file, line]) => ({ file: names[file], line }));
    },
    // Sets exactly LIST (as list() gives them), if each names a line of a
    // file shown where a breakpoint can stop, in list()'s order; else
    // leaves them all as they are, and gives false.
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
