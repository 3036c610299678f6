// A line of the code chosen, to run the program on to it: a click or a tap
// on the line, or, once the keyboard is on a code view, its arrows move
// from line to line (from the line that runs, or the first in sight) and
// Enter or the space bar chooses the line the keyboard is on.
import { codeViews } from "./run-views.mjs";

// Calls CHOOSE({ file, line }) for each line chosen in SECTION's views:
// the file by its index among the views, the line from 1.
export function onLineChosen(section, choose) {
  const placeOf = (element) => {
    for (const [file, view] of codeViews().entries()) {
      const at = view.lines.indexOf(element);
      if (at >= 0) return { file, line: at + 1 };
    }
    return null;
  };
  section.addEventListener("click", (event) => {
    // A breakpoint's toggle is no line's text (breakpoints.mjs).
    if (event.target.closest?.("[data-breakpoint]")) return;
    const line = event.target.closest?.(".line");
    const place = line && placeOf(line);
    if (place) choose(place);
  });
  section.addEventListener("keydown", (event) => {
    const pre = event.target.closest?.("pre[data-file]");
    if (!pre || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === "Enter" || event.key === " ") {
      const place = placeOf(event.target);
      if (!place) return;
      event.preventDefault();
      choose(place);
      return;
    }
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    const { lines } = codeViews().find((view) => view.pre === pre);
    let at = lines.indexOf(event.target);
    if (at >= 0) at += step;
    else {
      // In sight: in the view's box, which scrolls on a wide screen, and
      // in the window, which scrolls the whole page on a narrow one.
      const top = Math.max(pre.getBoundingClientRect().top, 0);
      at = lines.findIndex((line) => line.hasAttribute("aria-current"));
      if (at < 0)
        at = Math.max(
          0,
          lines.findIndex((line) => line.getBoundingClientRect().top >= top),
        );
    }
    lines[Math.min(Math.max(at, 0), lines.length - 1)].focus();
  });
}
