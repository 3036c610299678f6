// Lets the learner choose a line of the code, so that the program runs on
// to it. A click or a tap on a line chooses it. With the focus in a code
// view, the up and down arrows move the focus from line to line, and
// Enter or the space bar chooses the focused line. The first arrow press
// starts from the line that runs, or else from the first line in sight.
import { codeViews } from "./run-views.mjs";

// Calls CHOOSE({ file, line }) for each line chosen in SECTION's code
// views. FILE is the view's index in codeViews(); LINE counts from 1.
export function onLineChosen(section, choose) {
  const placeOf = (element) => {
    for (const [file, view] of codeViews().entries()) {
      const at = view.lines.indexOf(element);
      if (at >= 0) return { file, line: at + 1 };
    }
    return null;
  };
  section.addEventListener("click", (event) => {
    // A click on a breakpoint's toggle does not choose the line
    // (breakpoints.mjs handles it).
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
      // "In sight" means below the top of both the view's box and the
      // window. The box scrolls on a wide screen; on a narrow one the
      // whole page scrolls.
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
