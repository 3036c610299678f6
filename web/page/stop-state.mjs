// Reads the program's state where it stops or waits. The state holds the
// lines the program is at (stepper.mjs), main's objects, the calls
// running, and the values returned since the last stop. Each value is read
// from the program's memory where its debug information places it
// (debug-info.mjs, through the facts that make-page.mjs puts in the page).
// A returned value is read instead from the bits that its probe passed on
// as the function returned. This module knows none of the program's
// functions or objects by name.
//
// A state is { places, objects, calls, returned, frames }:
//   places   stepper.places(): { file, line }, innermost first.
//   objects  main's objects whose declaration has run (main has gone past
//            its line). Each is { name, type, value, pointedAt }; pointedAt
//            is true when a running call's `this` points at the object.
//   calls    the calls running, outermost first (main, unless a function
//            of the files shown runs before it). Each is { name, file,
//            line, this, parameters: [{ name, value }] }. `this` is null
//            for a function without one. Otherwise it is the name that an
//            outer call has for the object it points at (one of that
//            call's variables or parameters, main's objects included), or
//            "temporaneo" if no call has a name for it.
//   returned the values returned, each { name, value }, in the order the
//            functions returned.
//   frames   the calls again, in the form the picture of memory draws
//            (pictureFrames, below).
// A value is text (number-text.mjs). A Numero's value is the text of the
// number it holds. An object with several numbers is "name: value, ...".
import { numberText } from "./number-text.mjs";

// The name shown for an unnamed object.
const TEMPORARY = "temporaneo";

// An object's members: the numbers FIELDS at ADDRESS, each { name, value }.
const membersAt = (view, address, fields) =>
  fields.map((field) => ({ name: field.name, value: numberText(view, address + field.offset, field) }));

// Members on one line: a single member's value alone, several as
// "name: value, ...".
const inOneLine = (members) =>
  members.map(({ name, value }) => (members.length > 1 ? `${name}: ${value}` : value)).join(", ");

const valueText = (view, address, fields) => inOneLine(membersAt(view, address, fields));

// Puts the bits that a probe passed for a returned value into a DataView,
// so that they can be read like memory.
function returnedView(bits) {
  const view = new DataView(new ArrayBuffer(8));
  if (typeof bits === "bigint") view.setBigUint64(0, BigInt.asUintN(64, bits), true);
  else view.setUint32(0, bits >>> 0, true);
  return view;
}

// Returns the state (see the header). FACTS is { functions, objectsOf }:
// FUNCTIONS are the probed functions, by number, and OBJECTSOF is main's
// number. With TAKE, the returned values are taken from the stepper, so
// that the next state does not list them again.
export function stopState(memory, stepper, { functions, objectsOf }, { take = true } = {}) {
  const view = new DataView(memory.buffer);
  const main = stepper.objectsFrame();
  const declared = [];
  if (main?.base)
    for (const object of functions[objectsOf].variables)
      if (main.furthest > object.line) declared.push({ object, address: main.base + object.offset });
  // The calls, in the form the picture draws them. The table of objects
  // and the list of calls give the same facts in words.
  const running = stepper.calls();
  const frames = pictureFrames(view, running, functions);
  const pointedAt = new Set(frames.flatMap(({ self }) => (self ? [self.address] : [])));
  const calls = running.map((call, index) => {
    const { name, parameters } = functions[call.function];
    const { boxes, self } = frames[index];
    // Before the call's frame base is known, its `this` cannot be read.
    // The call then shows "temporaneo", as for an object no call names.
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

// Returns the `this` parameter among PARAMETERS, or undefined.
const thisOf = (parameters) =>
  parameters.find((parameter) => parameter.artificial && parameter.name === "this");

// A box's value on one line, in the form valueText() gives.
const boxText = ({ value, members }) => (members ? inOneLine(members) : value);

// The object at ADDRESS, as a box of the picture shows it. A composite
// object has its members, each with its name and value. A number has its
// value alone.
function objectBox(view, name, type, address, { fields, composite }) {
  if (!composite) return { name, type, address, value: valueText(view, address, fields), members: null };
  return { name, type, address, value: null, members: membersAt(view, address, fields) };
}

// Returns the calls in the form the picture draws them, outermost first.
// Each is { name, line, base, boxes, self }.
// - BOXES lists the call's parameters, then the variables whose line the
//   call has gone past, then any unnamed object in the call's memory that
//   an inner call's `this` points at. Each box is what objectBox() returns,
//   plus pointedAt: true when some call's `this` points at it.
// - SELF is null unless the call is a member function's and its frame
//   base is known. Then it is { address, name, type }: where `this`
//   points, the name an outer call has for that object (or TEMPORARY),
//   and the type of `this`.
// A variable that an inner call's `this` points at is drawn from that
// call's first stop, even before its declaration has run. This is the
// case of an object that a constructor is building.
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
  // An unnamed object belongs in the memory of the innermost outer call
  // whose frame base is at or below the object's address. The stack grows
  // down, so each call's frame lies below its caller's.
  for (const [index, pointer] of pointers.entries()) {
    if (!pointer || named.has(pointer.at)) continue;
    const holder = frames.slice(0, index).findLast((frame) => frame.base && frame.base <= pointer.at);
    const into = holder ?? frames[Math.max(index - 1, 0)];
    if (!into.boxes.some((box) => box.address === pointer.at))
      into.boxes.push(boxOf(TEMPORARY, pointer.self.target.type, pointer.at, pointer.self.target));
  }
  return frames;
}
