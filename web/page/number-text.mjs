// numberText() reads a number from the program's memory at ADDRESS and
// returns it as text, in the form a learner expects.
// - An integer is written in full, signed or unsigned as its kind says.
// - A bool is "true" or "false".
// - A float or a double gets the fewest digits that read back as the same
//   value of its own type: 0.1f is "0.1", not "0.100000001".
// - Infinities, NaN and negative zero are written as the program's own
//   output prints them: "inf", "-inf", "nan", "-nan" (sign bit set), "-0".
//
// The third argument is a field as debug-info.mjs describes it:
// { kind: "int" | "uint" | "float" | "bool", size }. Values are
// little-endian, as WebAssembly memory is.
export function numberText(view, address, { kind, size }) {
  if (kind === "bool") return view.getUint8(address) ? "true" : "false";
  if (kind === "float") {
    const value = size === 4 ? view.getFloat32(address, true) : view.getFloat64(address, true);
    const negative = view.getUint8(address + size - 1) >= 0x80;
    if (Number.isNaN(value)) return negative ? "-nan" : "nan";
    if (!Number.isFinite(value)) return negative ? "-inf" : "inf";
    if (value === 0) return negative ? "-0" : "0";
    if (size === 8) return String(value);
    // Nine significant digits always read back as the same float.
    for (let digits = 1; digits < 9; digits++) {
      const shortest = Number(value.toPrecision(digits));
      if (Math.fround(shortest) === value) return String(shortest);
    }
    return String(Number(value.toPrecision(9)));
  }
  const signed = kind === "int";
  if (size === 8) return String(signed ? view.getBigInt64(address, true) : view.getBigUint64(address, true));
  if (size === 4) return String(signed ? view.getInt32(address, true) : view.getUint32(address, true));
  if (size === 2) return String(signed ? view.getInt16(address, true) : view.getUint16(address, true));
  return String(signed ? view.getInt8(address) : view.getUint8(address));
}
