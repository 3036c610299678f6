// What the program holds where it stops or waits, read from it there: the
// lines it is at (stepper.mjs), main's objects, the calls running and the
// values returned since the last stop, each value read from the program's
// memory where its debug information places it (debug-info.mjs, through
// the facts that come with the program: make-page.mjs), or, for a value
// returned, from the bits its probe handed over as it returned. Nothing
// here knows the program's functions or objects by name.
//
// A state is { places, objects, calls, returned, frames }:
//   places   stepper.places(): { file, line }, innermost first;
//   objects  main's objects whose declaration has run (main has gone on
//            past its line), each { name, type, value, pointedAt }, the
//            last true where a running call's `this` points at it;
//   calls    outermost first (main, unless a function of the files shown
//            runs before it), each { name, file, line, this, parameters:
//            [{ name, value }] }, this being null for a function without
//            one, else the name that an outer call has for the object it
//            points at (one of its variables, main's objects among them,
//            or of its parameters), or "temporaneo" where none has one;
//   returned each { name, value }, in the order they returned;
//   frames   the calls again, as the picture of memory draws them
//            (pictureFrames, below).
// A value is its text (number-text.mjs), a Numero's the text of the number
// it holds, an object of several numbers "name: value, ...".
import { numberText } from "./number-text.mjs";

// The name an object with no name goes by.
const TEMPORARY = "temporaneo";

// The numbers FIELDS at ADDRESS, each { name, value }: an object's members.
const membersAt = (view, address, fields) =>
  fields.map((field) => ({ name: field.name, value: numberText(view, address + field.offset, field) }));

// Members in one line: a single one's value, several "name: value, ...".
const inOneLine = (members) =>
  members.map(({ name, value }) => (members.length > 1 ? `${name}: ${value}` : value)).join(", ");

const valueText = (view, address, fields) => inOneLine(membersAt(view, address, fields));

// The bits a probe gave for a value returned, as memory that holds it.
function returnedView(bits) {
  const view = new DataView(new ArrayBuffer(8));
  if (typeof bits === "bigint") view.setBigUint64(0, BigInt.asUintN(64, bits), true);
  else view.setUint32(0, bits >>> 0, true);
  return view;
}

// FACTS: { functions (the probed, by number), objectsOf (main's number) }.
export function stopState(memory, stepper, { functions, objectsOf }, { take = true } = {}) {
  const view = new DataView(memory.buffer);
  const main = stepper.objectsFrame();
  const declared = [];
  if (main?.base)
    for (const object of functions[objectsOf].variables)
      if (main.furthest > object.line) declared.push({ object, address: main.base + object.offset });
  // The calls, as the picture draws them; the table and the list of calls
  // say the same in words.
  const running = stepper.calls();
  const frames = pictureFrames(view, running, functions);
  const pointedAt = new Set(frames.flatMap(({ self }) => (self ? [self.address] : [])));
  const calls = running.map((call, index) => {
    const { name, parameters } = functions[call.function];
    const { boxes, self } = frames[index];
    // A member's `this` not yet in its frame points at nothing named.
    const points = thisOf(parameters) ? (self?.name ?? TEMPORARY) : null;
    const shown = parameters
      .filter((parameter) => !parameter.artificial)
      .map((parameter, at) => ({ name: parameter.name, value: call.base ? boxText(boxes[at]) : "?" }));
    return { name, file: call.place?.file, line: call.place?.line, this: points, parameters: shown };
  });
  const returned = stepper.returned(take).flatMap(({ function: index, bits }) => {
    const { name, returns } = functions[index] ?? {};
    return returns?.length ? [{ name, value: valueText(returnedView(bits), 0, returns) }] : [];
  });
  const objects = declared.map(({ object, address }) => ({
    name: object.name,
    type: object.type,
    value: valueText(view, address, object.fields),
    pointedAt: pointedAt.has(address),
  }));
  return { places: stepper.places(), objects, calls, returned, frames };
}

// A function's `this`, among its PARAMETERS, or undefined.
const thisOf = (parameters) =>
  parameters.find((parameter) => parameter.artificial && parameter.name === "this");

// A box's value in one line, as valueText gives an object's.
const boxText = ({ value, members }) => (members ? inOneLine(members) : value);

// An object at ADDRESS, as a box of the picture shows it: its members by
// name, each with its value, or, for a number, its value alone.
function objectBox(view, name, type, address, { fields, composite }) {
  if (!composite) return { name, type, address, value: valueText(view, address, fields), members: null };
  return { name, type, address, value: null, members: membersAt(view, address, fields) };
}

// The calls as the picture draws them, outermost first: each { name, line,
// boxes, self }, boxes being the call's parameters, then its variables
// declared before the line it is at (those its line has gone past), then
// any object with no name that an inner call's `this` points at in its
// memory, each as objectBox gives it, with pointedAt, true where a
// call's `this` points at it; self, for a member, { address,
// name, type }: where its `this` points, the name an outer call has for
// that object (or TEMPORARY), and the type of `this`. A variable that an
// inner call's `this` points at, one a constructor is building, is drawn
// from that call's first stop, before its declaration has run.
function pictureFrames(view, running, functions) {
  const pointers = running.map((call) => {
    const self = thisOf(functions[call.function].parameters);
    return self && call.base ? { self, at: view.getUint32(call.base + self.offset, true) } : null;
  });
  const pointedAt = new Set(pointers.flatMap((pointer) => (pointer ? [pointer.at] : [])));
  const boxOf = (name, type, address, facts) => ({
    ...objectBox(view, name, type, address, facts),
    pointedAt: pointedAt.has(address),
  });
  const named = new Map();
  const frames = running.map((call, index) => {
    const { name, parameters, variables } = functions[call.function];
    const boxes = [];
    if (call.base) {
      for (const parameter of parameters)
        if (!parameter.artificial)
          boxes.push(boxOf(parameter.name, parameter.type, call.base + parameter.offset, parameter));
      for (const variable of variables) {
        const address = call.base + variable.offset;
        if (call.furthest > variable.line || pointedAt.has(address))
          boxes.push(boxOf(variable.name, variable.type, address, variable));
      }
    }
    const pointer = pointers[index];
    const self = pointer && {
      address: pointer.at,
      name: named.get(pointer.at) ?? TEMPORARY,
      type: pointer.self.target.type + " *",
    };
    for (const object of [...variables, ...parameters])
      if (!object.artificial && call.base && !named.has(call.base + object.offset))
        named.set(call.base + object.offset, object.name);
    return { name, line: call.place?.line, base: call.base, boxes, self };
  });
  // An object with no name is in the memory of the innermost outer call
  // whose frame starts at or below it: the stack grows down, so each
  // call's frame lies below its caller's.
  for (const [index, pointer] of pointers.entries()) {
    if (!pointer || named.has(pointer.at)) continue;
    const holder = frames.slice(0, index).findLast((frame) => frame.base && frame.base <= pointer.at);
    const into = holder ?? frames[Math.max(index - 1, 0)];
    if (!into.boxes.some((box) => box.address === pointer.at))
      into.boxes.push(boxOf(TEMPORARY, pointer.self.target.type, pointer.at, pointer.self.target));
  }
  return frames;
}
