// Tests how the page writes the program's numbers (web/page/number-text.mjs).
// Each case gives a number's bytes as the program holds them, and the text
// that the learner must see. A float must have the fewest digits that give
// back the same float. Infinities and NaN must read as the program prints
// them.
//
//   node number_text_test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { numberText } from "../../web/page/number-text.mjs";

const float = (value) => ({
  field: { kind: "float", size: 4 },
  write: (view) => view.setFloat32(0, value, true),
});
const double = (value) => ({
  field: { kind: "float", size: 8 },
  write: (view) => view.setFloat64(0, value, true),
});
const int = (value) => ({ field: { kind: "int", size: 4 }, write: (view) => view.setInt32(0, value, true) });
const bits = (size, hex) => ({
  field: { kind: "float", size },
  write: (view) => Buffer.from(hex, "hex").forEach((byte, at) => view.setUint8(at, byte)),
});

const CASES = [
  ["0.1f: the digits that give back the float, not its double's", float(0.1), "0.1"],
  ["1/3f", float(1 / 3), "0.33333334"],
  ["a whole float", float(2.5), "2.5"],
  ["the largest float", float(3.4028234663852886e38), "3.4028235e+38"],
  ["the smallest float", float(1.401298464324817e-45), "1e-45"],
  ["0.1 as a double", double(0.1), "0.1"],
  ["1/3 as a double", double(1 / 3), "0.3333333333333333"],
  ["a negative zero", float(-0), "-0"],
  ["an infinity", float(Infinity), "inf"],
  ["a negative infinity", double(-Infinity), "-inf"],
  ["a NaN with its sign set, as x86 makes 0/0", bits(4, "0000c0ff"), "-nan"],
  ["a NaN without", bits(8, "000000000000f87f"), "nan"],
  ["an int", int(-2147483648), "-2147483648"],
];

test("each number as the learner expects it", () => {
  for (const [name, { field, write }, expected] of CASES) {
    const view = new DataView(new ArrayBuffer(8));
    write(view);
    assert.equal(numberText(view, 0, field), expected, name);
  }
});
