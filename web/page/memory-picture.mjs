// The picture of the program's memory at a stop: a box for each call
// running, main's first, the innermost last and marked as the step's; in
// each, a box for each of its parameters and variables, with its type and
// its members, each by name with its value, as the state read from the
// program gives them (stop-state.mjs), and one for an object with no name
// that an inner call's `this` points at. A member has a box `this`, which
// says in text which object it points at, and from which an arrow goes to
// that object's box. A parameter taken by value is a box of its own, as
// the copy it is. Nothing here knows the program's functions, classes or
// members: the names all come with the state.
//
// The arrows are an SVG over the boxes, each from inside a `this` box to
// the edge of its object's box, and are drawn again whenever a box moves
// or changes its size: a change of the page's width, or a longer value,
// moves them.
import { code, element } from "./elements.mjs";

const SVG = "http://www.w3.org/2000/svg";
const picture = document.getElementById("memory");
const framesView = document.getElementById("memory-frames");
const arrows = document.getElementById("memory-arrows");

// Where each member stood in the state drawn before, so that a value that
// changed says what it was: the same call (by its frame and its function),
// the same box and the same member.
const memberKey = (frame, box, member) => `${frame.base}/${frame.name}/${box.name}/${member}`;
function valuesOf(frames = []) {
  const values = new Map();
  for (const frame of frames)
    for (const box of frame.boxes)
      for (const { name, value } of box.members ?? [{ name: "", value: box.value }])
        values.set(memberKey(frame, box, name), value);
  return values;
}

// A value, with what it was where it changed.
function valueWithWas(value, was) {
  const shown = element("span", { className: "value" }, value);
  if (was === undefined || was === value) return [shown];
  shown.classList.add("changed");
  return [shown, " ", element("span", { className: "was", textContent: `(era ${was})` })];
}

function objectView(frame, box, before) {
  const head = element("div", { className: "box-head" }, code(box.name), " ", code(box.type, "type"));

  const was = (name) => before.get(memberKey(frame, box, name));
  const body = box.members
    ? element(
        "ul",
        { className: "members" },
        ...box.members.map(({ name, value }) =>
          element("li", {}, code(name), " = ", ...valueWithWas(value, was(name))),
        ),
      )
    : element("div", { className: "members" }, ...valueWithWas(box.value, was("")));
  const made = element("div", { className: "box" }, head, body);
  made.dataset.name = box.name;
  made.dataset.object = String(box.address);
  // Beside its values, where the box is wider than its heading anyway.
  if (box.pointedAt) {
    made.append(element("span", { className: "this-mark", textContent: "← this" }));
    made.classList.add("pointed");
  }
  return made;
}

function selfView(self) {
  const made = element(
    "div",
    { className: "box self" },
    element("div", { className: "box-head" }, code("this"), " ", code(self.type, "type")),
    element("div", { className: "members" }, code("this"), " → ", code(self.name)),
  );
  made.dataset.name = "this";
  made.dataset.pointsTo = String(self.address);
  return made;
}

// FRAMES (stop-state.mjs) drawn, each value held to those of LAST, the
// frames drawn before.
export function showPicture(frames, last) {
  const before = valuesOf(last);
  const boxes = frames.map((frame, index) => {
    const heading = element("h3", {}, code(frame.name), `, riga ${frame.line ?? "?"}`);
    const inside = element(
      "div",
      { className: "boxes" },
      ...(frame.self ? [selfView(frame.self)] : []),
      ...frame.boxes.map((box) => objectView(frame, box, before)),
    );
    const made = element("section", { className: "frame" }, heading, inside);
    made.dataset.frame = frame.name;
    if (index === frames.length - 1) made.setAttribute("aria-current", "step");
    return made;
  });
  framesView.replaceChildren(...boxes);
  picture.hidden = frames.length === 0;
  drawArrows();
}

// The arrows, from each `this` box to the box of the object it points at,
// in the SVG's own pixels, which are the page's.
function drawArrows() {
  const origin = arrows.getBoundingClientRect();
  const paths = [];
  for (const frame of framesView.querySelectorAll("[data-frame]")) {
    const from = frame.querySelector(':scope > .boxes > [data-name="this"]');
    const to = from && framesView.querySelector(`[data-object="${from.dataset.pointsTo}"]`);
    if (!to) continue;
    const start = from.getBoundingClientRect();
    const end = to.getBoundingClientRect();
    // From inside the `this` box, near its top, up to the middle of the
    // object's lower edge: an outer call's box is above an inner one's.
    // An object below it, or beside it, is reached from the side.
    const x1 = start.left + Math.min(start.width / 2, 24) - origin.left;
    const y1 = start.top + Math.min(start.height / 2, 6) - origin.top;
    const below = end.top >= start.bottom;
    const beside = !below && end.bottom > start.top;
    const x2 =
      (beside ? (end.left > start.left ? end.left : end.right) : end.left + end.width / 2) - origin.left;
    const y2 = (beside ? end.top + end.height / 2 : below ? end.top : end.bottom) - origin.top;
    const reach = Math.max(16, Math.abs(y2 - y1) / 2) * (below ? 1 : -1);
    const path = document.createElementNS(SVG, "path");
    path.setAttribute(
      "d",
      beside
        ? `M ${x1} ${y1} C ${x1} ${y1 - 16}, ${x2} ${y2}, ${x2} ${y2}`
        : `M ${x1} ${y1} C ${x1} ${y1 + reach}, ${x2} ${y2 - reach}, ${x2} ${y2}`,
    );
    path.setAttribute("marker-end", "url(#memory-arrowhead)");
    path.dataset.arrow = "this";
    path.dataset.from = frame.dataset.frame;
    paths.push(path);
  }
  arrows.querySelectorAll("path[data-arrow]").forEach((path) => path.remove());
  arrows.append(...paths);
}

// Drawn again, once a frame, whenever the picture or a box in it changes
// its size, or the page does.
let redraw = 0;
const drawSoon = () => {
  cancelAnimationFrame(redraw);
  redraw = requestAnimationFrame(drawArrows);
};
const sizes = new ResizeObserver(drawSoon);
sizes.observe(picture);
new MutationObserver(() => {
  sizes.disconnect();
  sizes.observe(picture);
  for (const box of framesView.querySelectorAll(".frame, .box")) sizes.observe(box);
}).observe(framesView, { childList: true });
addEventListener("resize", drawSoon);
