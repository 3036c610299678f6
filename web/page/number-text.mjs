// A number of the program's, read from its memory where its debug
// information places it, written as the learner expects to see it: a whole
// number as it is; a float or a double with the fewest digits that give
// back the same value of its own type (0.1f is 0.1, not 0.100000001); and
// infinities, NaN and a negative zero as the program's own output prints
// them (inf, -inf, nan, -nan where the sign is set, -0).
//
// FIELD is { kind: "int" | "uint" | "float" | "bool", size } (debug-info.mjs).
export function numberText(view, address, { kind, size }) {
  if (kind === "bool") return view.getUint8(address) ? "true" : "false";
  if (kind === "float") {
    const value = size === 4 ? view.getFloat32(address, true) : view.getFloat64(address, true);
    const negative = view.getUint8(address + size - 1) >= 0x80;
    if (Number.isNaN(value)) return negative ? "-nan" : "nan";
    if (!Number.isFinite(value)) return negative ? "-inf" : "inf";
    if (value === 0) return negative ? "-0" : "0";
    if (size === 8) return String(value);
    // Nine digits always give a float back.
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
