// What the program holds where it stops or waits, read from it there: the
// lines it is at (stepper.mjs), main's objects, the calls running and the
// values returned since the last stop, each value read from the program's
// memory where its debug information places it (debug-info.mjs, through
// the facts that come with the program: make-page.mjs), or, for a value
// returned, from the bits its probe handed over as it returned. Nothing
// here knows the program's functions or objects by name.
//
// A state is { places, objects, calls, returned }:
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
//   returned each { name, value }, in the order they returned.
// A value is its text (number-text.mjs), a Numero's the text of the number
// it holds, an object of several numbers "name: value, ...".
import { numberText } from "./number-text.mjs";

// The name an object with no name goes by.
const TEMPORARY = "temporaneo";

function valueText(view, address, fields) {
  const parts = fields.map((field) => {
    const text = numberText(view, address + field.offset, field);
    return fields.length > 1 ? `${field.name}: ${text}` : text;
  });
  return parts.join(", ");
}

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
  // The objects that the calls so far have names for, by address, which
  // a call's `this` inside them may point at; and those it points at.
  const named = new Map();
  const pointedAt = new Set();
  const calls = [];
  for (const call of stepper.calls()) {
    const { name, parameters, variables } = functions[call.function];
    let self = null;
    const shown = [];
    for (const parameter of parameters) {
      const address = call.base + parameter.offset;
      if (parameter.artificial && parameter.name === "this") {
        const pointer = call.base ? view.getUint32(address, true) : 0;
        self = named.get(pointer) ?? TEMPORARY;
        pointedAt.add(pointer);
      } else if (!parameter.artificial) {
        shown.push({
          name: parameter.name,
          value: call.base ? valueText(view, address, parameter.fields) : "?",
        });
      }
    }
    calls.push({ name, file: call.place?.file, line: call.place?.line, this: self, parameters: shown });
    // Its variables' and parameters' names hold for the calls inside it.
    for (const object of [...variables, ...parameters])
      if (!object.artificial && call.base && !named.has(call.base + object.offset))
        named.set(call.base + object.offset, object.name);
  }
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
  return { places: stepper.places(), objects, calls, returned };
}
