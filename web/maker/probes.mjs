// Puts probes into a WebAssembly program built with debug information, so
// that the program itself tells the page where it is as it runs, whatever
// its source. A probe is a call to one of the page's imports, with a
// number that describes the place (probe-code.mjs). Probes go:
// - before each row of the compiler's line table that belongs to a file
//   shown (line-table.mjs);
// - wherever a function of those files is entered or left, or is reached
//   other than in sequence;
// - where such a function returns a value in one of WebAssembly's number
//   types. This probe passes the value's bits to the page, through a
//   local of its own. An object of several numbers is returned in memory,
//   and the page does not see it.
// The probes add their imports and their types, and one local to each
// probed function that returns a value. Every function index after the
// imports shifts by the number of new imports. The other functions get no
// probe. The debug information and the names no longer match the code, so
// they are removed. What the page needs of them is returned with the
// module (withProbes).
//
// The rows are found where the compiler put them, in the unoptimised
// program, before binaryen optimises it. Each probe is a call that the
// optimiser must keep in its place and order, so the optimised program
// still passes its probes as the unoptimised one did.
import { realpathSync } from "node:fs";
import { isAbsolute, normalize, sep } from "node:path";
import { debugInfo } from "./debug-info.mjs";
import { lineTable } from "./line-table.mjs";
import { KIND, PROBE_IMPORTS, PROBE_MODULE, probeCode } from "../shared/probe-code.mjs";
import { Bytes, SECTION, readModule, sleb, uleb, writeModule } from "./wasm-module.mjs";

const OP = { block: 0x02, loop: 0x03, if: 0x04, else: 0x05, end: 0x0b, return: 0x0f, drop: 0x1a };
Object.assign(OP, { call: 0x10, callIndirect: 0x11, returnCall: 0x12, returnCallIndirect: 0x13 });
Object.assign(OP, { refFunc: 0xd2, i32Const: 0x41, localGet: 0x20, localTee: 0x22 });
const TYPE = { i32: 0x7f, i64: 0x7e, f32: 0x7d, f64: 0x7c };
// The imports' types, added after the program's: (i32, i32) -> () for the
// stops and notes, (i32) -> () and (i64) -> () for a value's bits.
const PROBE_TYPES = [
  [0x60, 2, TYPE.i32, TYPE.i32, 0],
  [0x60, 1, TYPE.i32, 0],
  [0x60, 1, TYPE.i64, 0],
];
// For a result of each type: the import that takes its bits, and the
// instruction that gives them (a float's, so that a NaN keeps its sign).
const RETURNED = {
  [TYPE.i32]: { name: PROBE_IMPORTS.returned, bits: [] },
  [TYPE.i64]: { name: PROBE_IMPORTS.returnedWide, bits: [] },
  [TYPE.f32]: { name: PROBE_IMPORTS.returned, bits: [0xbc] },
  [TYPE.f64]: { name: PROBE_IMPORTS.returnedWide, bits: [0xbd] },
};
const FUNCTION_IMPORT = 0;

// Whether the line table's PATH is the file SHOWN. A path the table gives
// relative to the compiler's working folder (DWARF 4 names that folder
// elsewhere) is the end of the shown file's.
const real = (path) => {
  try {
    return realpathSync(path);
  } catch {
    return path;
  }
};
const samePath = (shown, path) =>
  isAbsolute(path) ? real(shown) === real(path) : real(shown).endsWith(sep + normalize(path));

// Passes over one instruction's immediates; the index of the function it
// calls or names, if it does, as { at, length } in BYTES.
function immediates(reader, opcode) {
  const r = reader;
  if (opcode === OP.block || opcode === OP.loop || opcode === OP.if) r.skipLeb();
  else if (opcode === 0x0c || opcode === 0x0d) r.skipLeb();
  else if (opcode === 0x0e) {
    for (let count = r.uleb(); count >= 0; count--) r.skipLeb();
  } else if (opcode === OP.call || opcode === OP.returnCall || opcode === OP.refFunc) {
    const at = r.at;
    r.skipLeb();
    return { at, length: r.at - at };
  } else if (opcode === OP.callIndirect || opcode === OP.returnCallIndirect) {
    r.skipLeb();
    r.skipLeb();
  } else if (opcode === 0x1c) r.at += r.uleb();
  else if (opcode >= 0x20 && opcode <= 0x26) r.skipLeb();
  else if (opcode >= 0x28 && opcode <= 0x3e) {
    r.skipLeb();
    r.skipLeb();
  } else if (opcode === 0x3f || opcode === 0x40 || opcode === 0xd0) r.skipLeb();
  else if (opcode === 0x41 || opcode === 0x42) r.skipLeb();
  else if (opcode === 0x43) r.at += 4;
  else if (opcode === 0x44) r.at += 8;
  else if (opcode === 0xfc) {
    const sub = r.uleb();
    const counts = { 8: 2, 9: 1, 10: 2, 11: 1, 12: 2, 13: 1, 14: 2, 15: 1, 16: 1, 17: 1 };
    for (let count = counts[sub] ?? 0; count > 0; count--) r.skipLeb();
  } else if (opcode >= 0xfd) {
    throw new Error(
      `the program uses instructions (prefix 0x${opcode.toString(16)}) that probes.mjs does not read`,
    );
  }
  return null;
}

// The function bodies of the code section: where each starts (its locals),
// where its instructions start, and where it ends, as offsets into the
// section's contents, the addresses of the line table; and how many locals
// it declares.
function functionBodies(code) {
  const reader = new Bytes(code);
  const bodies = [];
  for (let count = reader.uleb(); count > 0; count--) {
    const size = reader.uleb();
    const start = reader.at;
    let locals = 0;
    for (let groups = reader.uleb(); groups > 0; groups--) {
      locals += reader.uleb();
      reader.u8();
    }
    bodies.push({ start, instructions: reader.at, end: start + size, locals });
    reader.at = start + size;
  }
  return bodies;
}

// The rows of each function's own sequences, by the function's place; a
// sequence that starts nowhere a function does is the linker's leftover.
function rowsByFunction(rows, bodies) {
  const byStart = new Map(bodies.map((body, index) => [body.start, index]));
  const found = new Map();
  let current = null;
  for (const row of rows) {
    if (current === null) current = byStart.has(row.address) ? byStart.get(row.address) : -1;
    if (current >= 0 && !row.endSequence) {
      if (!found.has(current)) found.set(current, []);
      found.get(current).push(row);
    }
    if (row.endSequence) current = null;
  }
  return found;
}

// The probes of one function, by the offset of the instruction they go
// before: its rows, the row it stops at on entry, and the rest (ENTER,
// LEAVE and ARRIVE) once its instructions are read.
function rowProbes(body, rows, fileOf) {
  const at = new Map();
  for (const row of rows) at.set(Math.max(row.address, body.instructions), row);
  const shown = [...at.values()].filter((row) => fileOf(row.file) !== undefined && row.line > 0);
  const entry = shown.find((row) => row.prologueEnd) ?? shown[1] ?? shown[0];
  const ordered = [...at.entries()].sort(([a], [b]) => a - b);
  const describe = (row) => {
    const file = fileOf(row.file);
    return file === undefined || row.line === 0 ? { line: 0, file: 0 } : { line: row.line, file };
  };
  // The row a place inside the function is in.
  const containing = (offset) => {
    let found = null;
    for (const [address, row] of ordered) {
      if (address > offset) break;
      found = row;
    }
    return found ? describe(found) : { line: 0, file: 0 };
  };
  // Where a breakpoint on each of its lines stops, as a debugger places
  // it: at the line's first row that begins a statement, but past the
  // prologue where that row is the function's first instruction. By
  // file and line, the row and the line it is on.
  const breakpoints = new Map();
  for (const [address, row] of ordered) {
    const { file, line } = describe(row);
    const key = `${file}:${line}`;
    if (!row.isStmt || line === 0 || breakpoints.has(key)) continue;
    const stops = address === body.instructions && entry ? entry : row;
    breakpoints.set(key, { file, line, row: stops, at: describe(stops).line });
  }
  const breakRows = new Set([...breakpoints.values()].map(({ row }) => row));
  const probes = new Map(
    ordered.map(([address, row]) => {
      const isStmt = row.isStmt && describe(row).line > 0;
      const breakpoint = breakRows.has(row);
      return [address, { ...describe(row), kind: KIND.ROW, isStmt, entry: row === entry, breakpoint }];
    }),
  );
  return { probes, containing, hasShown: shown.length > 0, breakpoints: [...breakpoints.values()] };
}

// For each file shown, by line, the line whose breakpoint rows a breakpoint
// there stops at, or 0 where a debugger finds no code for it: FUNCTIONS
// are each { line (where it is declared), breakpoints: [{ file, line, at
// }] }. A line with no row of its own takes the next line that has one,
// in the functions declared at or before it, so that a breakpoint in a
// function's head or between its lines stops in it, and one between two
// functions, or past the last, stops nowhere.
function breakpointLines(functions, files) {
  return Array.from({ length: files }, (_, file) => {
    const here = functions.flatMap(({ line, breakpoints }) =>
      breakpoints.filter((point) => point.file === file).map((point) => ({ ...point, declared: line })),
    );
    const last = Math.max(0, ...here.map((point) => point.line));
    return Array.from({ length: last }, (_, index) => {
      const line = index + 1;
      const exact = here.find((point) => point.line === line);
      if (exact) return exact.at;
      const next = Math.min(...here.filter((point) => point.line > line).map((point) => point.line));
      const kept = here.find((point) => point.line === next && point.declared <= line);
      return kept ? kept.at : 0;
    });
  });
}

// A probe's call: its number, the function's frame base where it has one
// (debug-info.mjs), and the import.
const LOCAL_GET = 0x20;
const GLOBAL_GET = 0x23;
const frameBaseValue = (base) =>
  base
    ? [base.local !== undefined ? LOCAL_GET : GLOBAL_GET, ...uleb(base.local ?? base.global)]
    : [OP.i32Const, 0];
const probeCall = (code, importIndex, base) => [
  OP.i32Const,
  ...sleb(code),
  ...frameBaseValue(base),
  OP.call,
  ...uleb(importIndex),
];

// A function's locals, with EXTRA (a type) added after them, if given.
function locals(code, body, extra) {
  const reader = new Bytes(code, body.start);
  const groups = reader.uleb();
  const declared = code.subarray(reader.at, body.instructions);
  return extra === undefined ? [...uleb(groups), ...declared] : [...uleb(groups + 1), ...declared, 1, extra];
}

// The program's types, each { parameters, results } (the value types'
// codes), and each function's type after the imports.
function signatures(typeSection, functionSection) {
  const reader = new Bytes(typeSection);
  const types = [];
  for (let count = reader.uleb(); count > 0; count--) {
    reader.u8();
    const list = () => Array.from({ length: reader.uleb() }, () => reader.u8());
    types.push({ parameters: list(), results: list() });
  }
  const functions = new Bytes(functionSection);
  return Array.from({ length: functions.uleb() }, () => types[functions.uleb()]);
}

// How the program reaches an instruction other than in sequence: back from
// a call, or else (true) by a branch.
const CALLED = "called";

// One function's body, its calls moved on by SHIFT past FIRST (the first
// function that is not an import), with PROBES put in where given, and
// the local they need, if any.
function rewrittenBody(code, body, first, shift, probes) {
  const out = locals(code, body, probes?.local);
  const reader = new Bytes(code, body.instructions);
  let depth = 0;
  let arrived = false;
  while (reader.at < body.end) {
    const offset = reader.at;
    const opcode = reader.u8();
    const leaves = opcode === OP.return || (opcode === OP.end && depth === 0);
    // A value a call returns and the caller drops has no instruction of
    // its own in a machine's code: the call returns to what follows it.
    const dropped = arrived === CALLED && opcode === OP.drop;
    if (probes) out.push(...probes.before(offset, dropped ? false : arrived, leaves));
    const index = immediates(reader, opcode);
    if (index) {
      const called = new Bytes(code, index.at).uleb();
      out.push(...code.subarray(offset, index.at), ...uleb(called >= first ? called + shift : called));
      out.push(...code.subarray(index.at + index.length, reader.at));
    } else {
      out.push(...code.subarray(offset, reader.at));
    }
    if (opcode === OP.block || opcode === OP.loop || opcode === OP.if) depth++;
    else if (opcode === OP.end) depth--;
    if (opcode === OP.call || opcode === OP.callIndirect || dropped) arrived = CALLED;
    else arrived = [OP.end, OP.else, OP.loop].includes(opcode);
  }
  if (probes) probes.check();
  return [...uleb(out.length), ...out];
}

// Function indices moved on by SHIFT past FIRST in a section that names
// functions: exports, the start, and the tables' element segments.
function shiftedSection(section, first, shift) {
  const moved = (index) => (index >= first ? index + shift : index);
  const reader = new Bytes(section.payload);
  const out = [];
  const copy = (from) => out.push(...section.payload.subarray(from, reader.at));
  if (section.id === SECTION.start) return [...uleb(moved(reader.uleb()))];
  const count = reader.uleb();
  out.push(...uleb(count));
  for (let n = 0; n < count; n++) {
    if (section.id === SECTION.export) {
      const from = reader.at;
      reader.name();
      const kind = reader.u8();
      copy(from);
      const index = reader.uleb();
      out.push(...uleb(kind === 0 ? moved(index) : index));
      continue;
    }
    // An element segment: flags, then (by the flags) a table, an offset
    // expression and a kind, then function indices or expressions.
    const from = reader.at;
    const flags = reader.uleb();
    if (flags & 2 && !(flags & 1)) reader.uleb();
    if (!(flags & 1)) {
      while (reader.u8() !== OP.end) reader.at = skipConstant(reader);
    }
    if (flags & 3) reader.u8();
    copy(from);
    const items = reader.uleb();
    out.push(...uleb(items));
    for (let item = 0; item < items; item++) {
      if (flags & 4) {
        const start = reader.at;
        for (let opcode = reader.u8(); opcode !== OP.end; opcode = reader.u8()) {
          if (opcode === OP.refFunc) throw new Error("element expressions with ref.func are not read here");
          reader.at = skipConstant(reader, opcode);
        }
        out.push(...section.payload.subarray(start, reader.at));
      } else {
        out.push(...uleb(moved(reader.uleb())));
      }
    }
  }
  return out;
}

// Past one instruction of a constant expression, whose opcode was just read.
function skipConstant(reader, opcode = reader.bytes[reader.at - 1]) {
  immediates(reader, opcode);
  return reader.at;
}

// MODULE with its probes: before the rows of the files named in SHOWN (in
// that order, which the probes' numbers give), and where their functions
// are entered, left or reached other than in sequence, or return a value;
// the functions probed, in the order of the numbers their entries give,
// each { name, parameters, variables, returns } as debug-info.mjs finds
// them; and which of them is OBJECTSOF, whose objects the page shows, by
// its number (null where none is).
export function withProbes(module, shown, objectsOf = "main") {
  // The module read once: the line table and the debug information are
  // its custom sections.
  const { header, sections, custom } = readModule(module);
  const section = (id) => sections.find((candidate) => candidate.id === id);
  const fileOf = (path) => {
    const index = shown.findIndex((file) => samePath(file, path));
    return index < 0 ? undefined : index;
  };
  const code = section(SECTION.code).payload;
  const bodies = functionBodies(code);
  const byFunction = rowsByFunction(lineTable(custom), bodies);
  // What the debug information says of each function, by where it starts.
  const described = new Map(debugInfo(custom).map((entry) => [entry.start, entry]));

  // The imports: the function imports are the first functions.
  const imports = new Bytes(section(SECTION.import).payload);
  let first = 0;
  for (let count = imports.uleb(); count > 0; count--) {
    imports.name();
    imports.name();
    const kind = imports.u8();
    if (kind === FUNCTION_IMPORT) first++;
    // A function's type; a table's, a memory's or a tag's limits or type;
    // a global's type and mutability.
    if (kind === FUNCTION_IMPORT) imports.skipLeb();
    else if (kind === 1 || kind === 2) {
      if (kind === 1) imports.u8();
      const limits = imports.u8();
      imports.skipLeb();
      if (limits & 1) imports.skipLeb();
    } else {
      imports.u8();
      if (kind === 3) imports.u8();
      else imports.skipLeb();
    }
  }
  const signatureOf = signatures(section(SECTION.type).payload, section(SECTION.function).payload);

  // The imports, after the program's, and their types, after its types.
  const added = [
    [PROBE_IMPORTS.stop, 0],
    [PROBE_IMPORTS.note, 0],
    [PROBE_IMPORTS.returned, 1],
    [PROBE_IMPORTS.returnedWide, 2],
  ];
  const shift = added.length;
  const importIndex = Object.fromEntries(added.map(([name], index) => [name, first + index]));
  const { stop, note } = importIndex;
  const types = new Bytes(section(SECTION.type).payload);
  const typeCount = types.uleb();
  section(SECTION.type).payload = Uint8Array.from([
    ...uleb(typeCount + PROBE_TYPES.length),
    ...section(SECTION.type).payload.subarray(types.at),
    ...PROBE_TYPES.flat(),
  ]);
  const importCount = new Bytes(section(SECTION.import).payload);
  const existing = importCount.uleb();
  const probeImport = ([name, type]) => [
    ...uleb(PROBE_MODULE.length),
    ...new TextEncoder().encode(PROBE_MODULE),
    ...uleb(name.length),
    ...new TextEncoder().encode(name),
    FUNCTION_IMPORT,
    ...uleb(typeCount + type),
  ];
  section(SECTION.import).payload = Uint8Array.from([
    ...uleb(existing + added.length),
    ...section(SECTION.import).payload.subarray(importCount.at),
    ...added.flatMap(probeImport),
  ]);
  const probed = [];
  // Each function probed: where it is declared, and its breakpoints' rows.
  const placing = [];
  let objectsFunction = null;

  const bodiesOut = [...uleb(bodies.length)];
  for (const [index, body] of bodies.entries()) {
    const rows = byFunction.get(index);
    const found = rows && rowProbes(body, rows, fileOf);
    let probes = null;
    if (found?.hasShown) {
      const placed = new Set();
      const {
        frameBase: base,
        name = "?",
        parameters = [],
        variables = [],
        returns = null,
        line = 0,
      } = described.get(body.start) ?? {};
      const number = probed.push({ name, parameters, variables, returns }) - 1;
      placing.push({ line, breakpoints: found.breakpoints });
      const shows = name === objectsOf && objectsFunction === null;
      if (shows) objectsFunction = number;
      const enter = probeCode({ kind: KIND.ENTER, function: number, shown: shows });
      // A value returned: kept in a local of its own, whose bits go to the page.
      const signature = signatureOf[index];
      const result = signature.results.length === 1 ? signature.results[0] : undefined;
      const scratch = signature.parameters.length + body.locals;
      const returned =
        result === undefined
          ? []
          : [
              ...[OP.localTee, ...uleb(scratch), OP.localGet, ...uleb(scratch)],
              ...[...RETURNED[result].bits, OP.call, ...uleb(importIndex[RETURNED[result].name])],
            ];
      probes = {
        local: result,
        before(offset, arrived, leaves) {
          const calls = [];
          if (offset === body.instructions) calls.push(probeCall(enter, note, base));
          const row = found.probes.get(offset);
          if (row) {
            placed.add(offset);
            calls.push(probeCall(probeCode(row), row.isStmt || row.entry ? stop : note, base));
          } else if (arrived) {
            // Back from a call, the program may stop: where a debugger's
            // "finish" does, at the place the call returns to.
            const arrive = probeCode({ ...found.containing(offset), kind: KIND.ARRIVE });
            calls.push(probeCall(arrive, arrived === CALLED ? stop : note, base));
          }
          if (leaves) calls.push(returned, probeCall(probeCode({ kind: KIND.LEAVE }), note, base));
          return calls.flat();
        },
        check() {
          const missed = [...found.probes.keys()].filter((offset) => !placed.has(offset));
          if (missed.length) throw new Error(`rows of the line table inside an instruction, at ${missed}`);
        },
      };
    }
    bodiesOut.push(...rewrittenBody(code, body, first, shift, probes));
  }
  section(SECTION.code).payload = Uint8Array.from(bodiesOut);
  for (const named of sections.filter(({ id }) =>
    [SECTION.export, SECTION.start, SECTION.element].includes(id),
  ))
    named.payload = Uint8Array.from(shiftedSection(named, first, shift));

  // The debug information and the names no longer fit the code: they go.
  const kept = sections.filter(
    ({ id, name }) => id !== SECTION.custom || !(name.startsWith(".debug") || name === "name"),
  );
  return {
    module: writeModule({ header, sections: kept }),
    functions: probed,
    objectsOf: objectsFunction,
    breakpointLines: breakpointLines(placing, shown.length),
  };
}
