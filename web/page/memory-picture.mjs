// Draws the picture of the program's memory at a stop. The picture has a
// box for each call running, main's first. The innermost call is last,
// and it is marked as the current step. Each call's box holds a box for
// each of its parameters and variables, with its type and its members.
// Each member has its name and its value, as the state read from the
// program gives them (stop-state.mjs). A call's box also holds a box for
// an unnamed object that an inner call's `this` points at. A member
// function's call has a box for `this`, which names the object it points
// at; an arrow goes from it to that object's box. A parameter passed by
// value has a box of its own, because it is a copy. This module knows
// nothing of the program's functions, classes or members: every name
// comes with the state.
//
// The arrows are paths in an SVG laid over the boxes. Each goes from
// inside a `this` box to the edge of its object's box. They are drawn
// again whenever a box moves or changes size, for example when the page's
// width changes or a value gets longer.
import { code, element } from "./elements.mjs";

const SVG = "http://www.w3.org/2000/svg";
const picture = document.getElementById("memory");
const framesView = document.getElementById("memory-frames");
const arrows = document.getElementById("memory-arrows");

// The values of the state drawn before, so that a changed value can show
// what it was. A member is the same one if it has the same call (by frame
// base and function name), the same box and the same member name.
const memberKey = (frame, box, member) => `${frame.base}/${frame.name}/${box.name}/${member}`;
function valuesOf(frames = []) {
  const values = new Map();
  for (const frame of frames)
    for (const box of frame.boxes)
      for (const { name, value } of box.members ?? [{ name: "", value: box.value }])
        values.set(memberKey(frame, box, name), value);
  return values;
}

// A value, followed by "(era WAS)" if it differs from WAS.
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
  // The mark goes beside the values, where the box is already wider than
  // its heading.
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

// Draws FRAMES (stop-state.mjs). Each value is compared with its value in
// LAST, the frames drawn before.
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

// Draws an arrow from each `this` box to the box of the object it points
// at. The SVG's coordinates are CSS pixels, offset from its own corner.
function drawArrows() {
  const origin = arrows.getBoundingClientRect();
  const paths = [];
  for (const frame of framesView.querySelectorAll("[data-frame]")) {
    const from = frame.querySelector(':scope > .boxes > [data-name="this"]');
    const to = from && framesView.querySelector(`[data-object="${from.dataset.pointsTo}"]`);
    if (!to) continue;
    const start = from.getBoundingClientRect();
    const end = to.getBoundingClientRect();
    // The arrow starts inside the `this` box, near its top. It usually ends
    // at the middle of the object's lower edge, because an outer call's box
    // is above an inner one's. It ends at the middle of the object's top
    // edge if the object is below, and at its near side if the object is
    // beside the `this` box.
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

// The arrows are drawn again, at most once per animation frame, whenever
// the picture or a box in it changes size, or the window is resized.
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
