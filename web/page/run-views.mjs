// The page's views of a run, each drawn from a state of the program
// (stop-state.mjs) and nothing else: the line marked in each code view,
// the strip by the terminal (the innermost call in short, then the lines),
// main's objects (a value that changed says what it was, and an object
// that a running call's `this` points at says so), the calls running, and
// what returned; and the picture of memory (memory-picture.mjs).
import { code, element } from "./elements.mjs";
import { showPicture } from "./memory-picture.mjs";

const where = document.getElementById("where");
const objectRows = document.querySelector("#objects tbody");
const callList = document.getElementById("calls");
const returnedList = document.getElementById("returned");

// The code views, in the order of the files the probes name (make-page.mjs
// puts their names on the section), each line of each a span of its own,
// with a button for its breakpoint first, and its text as the file has it:
// made when first needed: to open them for a step, or to mark a line once
// a free run's first prompt is on the screen.
let views = null;
const whenMade = [];
// CALLBACK is called once the code views are made.
export const onCodeViewsMade = (callback) => whenMade.push(callback);
export function codeViews() {
  if (views) return views;
  views = JSON.parse(document.getElementById("code").dataset.files).map((name) => {
    const pre = document.querySelector(`pre[data-file="${name}"]`);
    const code = pre.querySelector("code");
    const texts = code.textContent.split("\n");
    const last = texts.pop();
    code.replaceChildren(
      ...texts.flatMap((text, index) => {
        // A line takes the keyboard from its view's arrows, to be run to;
        // its breakpoint's toggle goes before it (breakpoints.mjs).
        const toggle = Object.assign(document.createElement("button"), { type: "button", tabIndex: -1 });
        toggle.dataset.breakpoint = String(index + 1);
        toggle.className = "breakpoint";
        const line = Object.assign(document.createElement("span"), { className: "line", tabIndex: -1 });
        line.append(toggle, text);
        line.style.setProperty("--indent", String(text.length - text.trimStart().length));
        return [line, "\n"];
      }),
      last,
    );
    const lines = [...code.querySelectorAll(".line")];
    return { name, pre, lines, texts, details: pre.closest("details") };
  });
  for (const callback of whenMade) callback();
  return views;
}

// A function's name without the classes and namespaces before it: what
// follows the last "::" outside a template's arguments, or an operator.
function shortName(name) {
  let depth = 0;
  let cut = 0;
  for (let at = 0; at < name.length && !name.startsWith("operator", cut); at++) {
    if (name[at] === "<") depth++;
    else if (name[at] === ">") depth--;
    else if (depth === 0 && name.startsWith("::", at)) cut = at + 2;
  }
  return name.slice(cut);
}

// A call in one short line, as the code would write it: a.operator+(4).
export const callInShort = (call) =>
  `${call.this ? call.this + "." : ""}${shortName(call.name)}(${call.parameters.map(({ value }) => value).join(", ")})`;

// Marks PLACES (innermost first): each line in its view, scrolled into its
// box. The view of the innermost is the one given room for the lines
// around it; the others show the line that called it.
function markPlaces(places) {
  for (const view of places.length || views ? codeViews() : []) {
    for (const line of view.pre.querySelectorAll("[aria-current]")) line.removeAttribute("aria-current");
    view.details.classList.toggle("running", view === codeViews()[places[0]?.file]);
  }
  for (const { file, line: number } of places) {
    const view = codeViews()[file];
    const line = view.lines[number - 1];
    line.setAttribute("aria-current", "step");
    // Back to the middle of its box once it nears an edge, so that the
    // lines around it, before and after, stay in view.
    const { pre } = view;
    const margin = pre.clientHeight / 5;
    if (
      line.offsetTop < pre.scrollTop + margin ||
      line.offsetTop + line.offsetHeight > pre.scrollTop + pre.clientHeight - margin
    )
      pre.scrollTop = line.offsetTop + line.offsetHeight / 2 - pre.clientHeight / 2;
  }
}

// What the strip says of STATE, line by line: the innermost call in short,
// then the lines the program is at, innermost first.
export function stripOf(state) {
  const innermost = state.calls.at(-1);
  const lines = state.places.map(({ file, line }) => {
    const view = codeViews()[file];
    return `${view.name}, riga ${line}: ${view.texts[line - 1].trim()}`;
  });
  return [...(innermost ? [callInShort(innermost)] : []), ...lines];
}

// Main's objects: a row each, with the value it holds; one that differs
// from LAST (the state shown before, by name) says what it was, and one
// that a call's `this` points at says so.
function showObjects(objects, last) {
  const rows = objects.map(({ name, type, value, pointedAt }) => {
    const row = element("tr");
    const nameCell = element("th", { scope: "row" }, code(name));
    const valueCell = element("td", { textContent: value });
    const was = last.get(name);
    if (was !== undefined && was !== value) {
      row.classList.add("changed");
      valueCell.append(" ", element("span", { className: "was", textContent: `(era ${was})` }));
    }
    if (pointedAt) {
      row.classList.add("this");
      nameCell.append(" ", element("span", { className: "this-mark", textContent: "← this" }));
    }
    row.append(nameCell, element("td", {}, code(type)), valueCell);
    return row;
  });
  objectRows.replaceChildren(...rows);
}

// The calls running, outermost first, the innermost marked as the step's.
function showCalls(calls) {
  const items = calls.map((call, index) => {
    const parts = [
      element("span", { className: "function" }, code(call.name)),
      element("span", { className: "at", textContent: `riga ${call.line ?? "?"}` }),
      ...(call.this ? [element("span", { className: "self" }, code("this"), " → ", code(call.this))] : []),
      ...call.parameters.map(({ name, value }) =>
        element("span", { className: "parameter" }, code(name), ` = ${value}`),
      ),
    ];
    const item = element("li", {}, ...parts.flatMap((part, at) => (at ? [", ", part] : [part])));
    if (index === calls.length - 1) item.setAttribute("aria-current", "step");
    return item;
  });
  callList.replaceChildren(...items);
}

// Draws STATE; with LAST, the state drawn before it, whose values the
// changed ones are held to. What the strip says, line by line.
export function showState(state, last) {
  markPlaces(state.places);
  const innermost = state.calls.at(-1);
  const strip = stripOf(state);
  where.replaceChildren(
    ...strip.map((text, index) =>
      element("div", { className: innermost && index === 0 ? "call" : "place", textContent: text }),
    ),
  );
  where.hidden = strip.length === 0;
  showObjects(state.objects, new Map((last?.objects ?? []).map(({ name, value }) => [name, value])));
  showCalls(state.calls);
  showPicture(state.frames, last?.frames);
  returnedList.replaceChildren(
    ...state.returned.map(({ name, value }) => element("li", {}, code(name), ` ha restituito ${value}`)),
  );
  return strip;
}

// The views of a run not begun: nothing marked, nothing shown.
export const EMPTY_STATE = { places: [], objects: [], calls: [], returned: [], frames: [] };
