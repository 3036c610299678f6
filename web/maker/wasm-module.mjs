// Reads and rewrites the parts of a WebAssembly module's binary that the
// page's build needs: its sections, in order, with the custom sections by
// name, and LEB128 numbers, read and written.

export class Bytes {
  constructor(bytes, at = 0) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = at;
  }
  u8() {
    return this.bytes[this.at++];
  }
  u16() {
    this.at += 2;
    return this.view.getUint16(this.at - 2, true);
  }
  u32() {
    this.at += 4;
    return this.view.getUint32(this.at - 4, true);
  }
  u64() {
    this.at += 8;
    return Number(this.view.getBigUint64(this.at - 8, true));
  }
  // A LEB128 number, unsigned or signed.
  uleb() {
    return this.leb(false);
  }
  sleb() {
    return this.leb(true);
  }
  leb(signed) {
    let value = 0;
    let scale = 1;
    let byte;
    do {
      byte = this.u8();
      value += (byte & 0x7f) * scale;
      scale *= 128;
    } while (byte & 0x80);
    return signed && byte & 0x40 ? value - scale : value;
  }
  // An offset SIZE bytes wide (4 or 8).
  offset(size) {
    return size === 8 ? this.u64() : this.u32();
  }
  // A DWARF unit's length and the size of its offsets: 4 bytes, or 8 after
  // the mark of a 64-bit unit.
  unitLength() {
    const length = this.u32();
    return length === 0xffffffff ? { length: this.u64(), offsetSize: 8 } : { length, offsetSize: 4 };
  }
  // A LEB128 number of any width, passed over.
  skipLeb() {
    while (this.u8() & 0x80);
  }
  // A string that ends in a zero byte.
  string() {
    const end = this.bytes.indexOf(0, this.at);
    const text = new TextDecoder().decode(this.bytes.subarray(this.at, end));
    this.at = end + 1;
    return text;
  }
  // A name as the module writes one: its length, then its UTF-8.
  name() {
    const length = this.uleb();
    this.at += length;
    return new TextDecoder().decode(this.bytes.subarray(this.at - length, this.at));
  }
}

export function uleb(value) {
  const bytes = [];
  do {
    let byte = value % 128;
    value = Math.floor(value / 128);
    if (value) byte |= 0x80;
    bytes.push(byte);
  } while (value);
  return bytes;
}

export function sleb(value) {
  const bytes = [];
  for (;;) {
    const byte = value & 0x7f;
    value >>= 7;
    if ((value === 0 && !(byte & 0x40)) || (value === -1 && byte & 0x40)) {
      bytes.push(byte);
      return bytes;
    }
    bytes.push(byte | 0x80);
  }
}

export const SECTION = { custom: 0, type: 1, import: 2, function: 3, global: 6, export: 7, start: 8 };
Object.assign(SECTION, { element: 9, code: 10 });

// MODULE's sections, each { id, name (a custom one's), payload (its bytes
// after the name, for a custom one) }, and the custom ones by name.
export function readModule(module) {
  const bytes = module instanceof Uint8Array ? module : new Uint8Array(module);
  const reader = new Bytes(bytes, 8);
  const sections = [];
  const custom = new Map();
  while (reader.at < bytes.length) {
    const id = reader.u8();
    const size = reader.uleb();
    const end = reader.at + size;
    const section = { id, payload: bytes.subarray(reader.at, end) };
    if (id === SECTION.custom) {
      const name = new Bytes(section.payload);
      section.name = name.name();
      section.payload = section.payload.subarray(name.at);
      custom.set(section.name, section.payload);
    }
    sections.push(section);
    reader.at = end;
  }
  return { header: bytes.subarray(0, 8), sections, custom };
}

// A module of SECTIONS, as readModule gives them.
export function writeModule({ header, sections }) {
  const parts = [header];
  for (const { id, name, payload } of sections) {
    const named =
      id === SECTION.custom
        ? [...uleb(new TextEncoder().encode(name).length), ...new TextEncoder().encode(name)]
        : [];
    parts.push(Uint8Array.from([id, ...uleb(named.length + payload.length), ...named]), payload);
  }
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
