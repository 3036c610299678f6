// Reads the compiler's record of where each source line is in a
// WebAssembly module: the rows of the line table in its DWARF .debug_line
// section (versions 2 to 5), as the compiler wrote them. An address in
// WebAssembly's DWARF is a byte offset into the code section's contents.
//
// A row is { address, file, line, column, isStmt, prologueEnd,
// endSequence }. FILE is the path the table names, joined to its
// directory. A sequence that does not start where a function starts is
// code that the linker dropped, and its addresses mean nothing. The caller
// knows the functions, so it leaves such sequences out.
import { Bytes } from "./wasm-module.mjs";

// The forms a version 5 header describes its directories and files with.
const FORM = { string: 0x08, line_strp: 0x1f, strp: 0x0e, udata: 0x0f, data1: 0x0b, data2: 0x05 };
const FORM_SIZE = { 0x0b: 1, 0x05: 2, 0x06: 4, 0x07: 8, 0x1e: 16 };
const CONTENT = { path: 1, directory: 2 };

const stringAt = (section, offset) => new Bytes(section, offset).string();
const joined = (directory, name) =>
  name.startsWith("/") || !directory ? name : directory.replace(/\/$/, "") + "/" + name;

// A version 5 list of entries (directories or files), each as its formats say.
function entries(reader, offsetSize, sections) {
  const formats = [];
  for (let count = reader.u8(); count > 0; count--) formats.push([reader.uleb(), reader.uleb()]);
  const list = [];
  for (let count = reader.uleb(); count > 0; count--) {
    const entry = {};
    for (const [content, form] of formats) {
      let value;
      if (form === FORM.string) value = reader.string();
      else if (form === FORM.line_strp || form === FORM.strp) {
        const offset = reader.offset(offsetSize);
        value = stringAt(form === FORM.line_strp ? sections.lineStrings : sections.strings, offset);
      } else if (form === FORM.udata) value = reader.uleb();
      else if (form in FORM_SIZE) reader.at += FORM_SIZE[form];
      else if (form === 0x09) reader.at += reader.uleb();
      else throw new Error(`a line table's header has a form this reader does not know: ${form}`);
      if (content === CONTENT.path) entry.path = value;
      if (content === CONTENT.directory) entry.directory = value;
    }
    list.push(entry);
  }
  return list;
}

// The rows of one unit's line program, which starts at reader's place.
function unitRows(reader, sections, rows) {
  const { length, offsetSize } = reader.unitLength();
  const end = reader.at + length;
  const version = reader.u16();
  let addressSize = 4;
  if (version >= 5) {
    addressSize = reader.u8();
    reader.u8();
  }
  const headerLength = reader.offset(offsetSize);
  const programStart = reader.at + headerLength;
  const minimumLength = reader.u8();
  if (version >= 4) reader.u8();
  const defaultIsStmt = reader.u8() !== 0;
  const lineBase = (reader.u8() << 24) >> 24;
  const lineRange = reader.u8();
  const opcodeBase = reader.u8();
  const argumentCounts = [0];
  for (let opcode = 1; opcode < opcodeBase; opcode++) argumentCounts.push(reader.u8());

  let files;
  if (version >= 5) {
    const directories = entries(reader, offsetSize, sections).map((entry) => entry.path);
    files = entries(reader, offsetSize, sections).map((entry) =>
      joined(directories[entry.directory ?? 0], entry.path),
    );
  } else {
    const directories = [""];
    for (let name = reader.string(); name; name = reader.string()) directories.push(name);
    files = [null];
    for (let name = reader.string(); name; name = reader.string()) {
      const directory = reader.uleb();
      reader.uleb();
      reader.uleb();
      files.push(joined(directories[directory], name));
    }
  }

  reader.at = programStart;
  let state;
  const reset = () =>
    (state = { address: 0, file: 1, line: 1, column: 0, isStmt: defaultIsStmt, prologueEnd: false });
  const emit = (endSequence = false) => {
    rows.push({ ...state, file: files[state.file], endSequence });
    state.prologueEnd = false;
  };
  reset();
  while (reader.at < end) {
    const opcode = reader.u8();
    if (opcode >= opcodeBase) {
      const adjusted = opcode - opcodeBase;
      state.address += Math.floor(adjusted / lineRange) * minimumLength;
      state.line += lineBase + (adjusted % lineRange);
      emit();
    } else if (opcode === 0) {
      const size = reader.uleb();
      const next = reader.at + size;
      const extended = reader.u8();
      if (extended === 1) {
        emit(true);
        reset();
      } else if (extended === 2) {
        state.address = reader.offset(addressSize);
      }
      reader.at = next;
    } else if (opcode === 1) emit();
    else if (opcode === 2) state.address += reader.uleb() * minimumLength;
    else if (opcode === 3) state.line += reader.sleb();
    else if (opcode === 4) state.file = reader.uleb();
    else if (opcode === 5) state.column = reader.uleb();
    else if (opcode === 6) state.isStmt = !state.isStmt;
    else if (opcode === 8) state.address += Math.floor((255 - opcodeBase) / lineRange) * minimumLength;
    else if (opcode === 9) state.address += reader.u16();
    else if (opcode === 10) state.prologueEnd = true;
    else for (let count = argumentCounts[opcode]; count > 0; count--) reader.uleb();
  }
  reader.at = end;
}

// Every row of a module's line table, sequence by sequence, as the
// compiler wrote them, from its CUSTOM sections (readModule's, by name).
export function lineTable(custom) {
  const lines = custom.get(".debug_line");
  if (!lines) throw new Error("the program has no line table: build it with -g");
  const sections = { lineStrings: custom.get(".debug_line_str"), strings: custom.get(".debug_str") };
  const rows = [];
  const reader = new Bytes(lines);
  while (reader.at < lines.length) unitRows(reader, sections, rows);
  return rows;
}
