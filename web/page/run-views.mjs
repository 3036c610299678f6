// The page's views of a run. Each view is drawn from a state of the
// program (stop-state.mjs) and from nothing else. The views are:
// - the line marked in each code view;
// - the strip by the terminal (#where): the innermost call in short, then
//   the lines the program is at;
// - main's objects (#objects): a changed value shows what it was, and an
//   object that a running call's `this` points at is marked;
// - the calls running (#calls) and the values returned (#returned);
// - the picture of memory (memory-picture.mjs).
import { code, element } from "./elements.mjs";
import { showPicture } from "./memory-picture.mjs";

const where = document.getElementById("where");
const objectRows = document.querySelector("#objects tbody");
const callList = document.getElementById("calls");
const returnedList = document.getElementById("returned");

// The code views, in the order of the files that the probes name.
// make-page.mjs puts the files' names in the #code section's data-files
// attribute. codeViews() splits each view into one span per line: a
// button for the line's breakpoint, then the line's text as the file has
// it. The views are made on first use: when a step opens them, or when a
// line is marked once a free run's first prompt is on the screen.
let views = null;
const whenMade = [];
// Registers CALLBACK to be called once the code views are made.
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
        // The line can take the focus from its view's arrow keys
        // (line-choice.mjs). Its breakpoint's toggle comes first
        // (breakpoints.mjs).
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

// Returns a function's name without its classes and namespaces: what
// follows the last "::" outside template arguments. The scan stops at
// "operator", so an operator's name is kept whole.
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

// A call on one short line, as the code would write it: a.operator+(4).
export const callInShort = (call) =>
  `${call.this ? call.this + "." : ""}${shortName(call.name)}(${call.parameters.map(({ value }) => value).join(", ")})`;

// Marks PLACES (innermost first): each line in its view, scrolled into
// its box. The innermost place's view gets the class "running", which
// gives it room for the lines around it. The other views show the line
// that made the call.
function markPlaces(places) {
  for (const view of places.length || views ? codeViews() : []) {
    for (const line of view.pre.querySelectorAll("[aria-current]")) line.removeAttribute("aria-current");
    view.details.classList.toggle("running", view === codeViews()[places[0]?.file]);
  }
  for (const { file, line: number } of places) {
    const view = codeViews()[file];
    const line = view.lines[number - 1];
    line.setAttribute("aria-current", "step");
    // Once the line comes near an edge of its box, scroll it back to the
    // middle, so that the lines before and after it stay in view.
    const { pre } = view;
    const margin = pre.clientHeight / 5;
    if (
      line.offsetTop < pre.scrollTop + margin ||
      line.offsetTop + line.offsetHeight > pre.scrollTop + pre.clientHeight - margin
    )
      pre.scrollTop = line.offsetTop + line.offsetHeight / 2 - pre.clientHeight / 2;
  }
}

// Returns the strip's lines for STATE: the innermost call in short, then
// the lines the program is at, innermost first.
export function stripOf(state) {
  const innermost = state.calls.at(-1);
  const lines = state.places.map(({ file, line }) => {
    const view = codeViews()[file];
    return `${view.name}, riga ${line}: ${view.texts[line - 1].trim()}`;
  });
  return [...(innermost ? [callInShort(innermost)] : []), ...lines];
}

// Shows main's objects, one row each, with the value each holds. LAST
// maps each name to its value in the state shown before. A row whose
// value differs from LAST shows what it was. A row whose object a call's
// `this` points at is marked "← this".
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

// Shows the calls running, outermost first, with the innermost marked as
// the current step.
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

// Draws STATE. LAST is the state drawn before it, if any; values that
// differ from LAST are shown as changed. Returns the strip's lines.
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

// The state of a run that has not begun: nothing is marked or shown.
export const EMPTY_STATE = { places: [], objects: [], calls: [], returned: [], frames: [] };
