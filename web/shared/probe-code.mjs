// The code that each probe passes to the page: one number per probe. The
// page's build puts a call to the page before each place of the compiler's
// line table (probes.mjs), with the number that describes that place. The
// page decodes the number (stepper.mjs). Both use the layout defined here.
//
// A probe calls the import probe.stop where the program may stop: a row
// that begins a line, or an ARRIVE back from a call. Everywhere else it
// calls probe.note. PROBE_MODULE and PROBE_IMPORTS name these imports.
// Both take the number and the function's frame base, as its debug
// information places it. The frame base is 0 where the function has none,
// and a frame base in a local is 0 until the prologue sets it. A function
// may return a value in one of WebAssembly's number types (not in memory).
// Then, just before its LEAVE, probe.returned takes the value's bits as an
// i32 (an int, a bool, a float), or probe.returnedWide takes them as an
// i64 (a long long, a double). The page knows which function returns from
// that function's ENTER.
//
//   bits  0-15  the line, 0 where the place has none (code of another file);
//               for ENTER, the function's number in the list of functions
//               probed that comes with the program (probes.mjs)
//   bits 16-19  the file, its place in the list of files shown
//   bits 20-22  the kind: ROW, where a row of the line table begins;
//               ENTER, a function's first instruction; LEAVE, before it
//               returns; ARRIVE, a place inside a row that the program
//               reaches other than from the instruction before it (back
//               from a call, or by a branch)
//   bit  23     the row begins a statement (the table's is_stmt)
//   bit  24     the row is where a debugger stops on entering the
//               function: its first row after the prologue
//   bit  25     ENTER: the function is the one whose objects the page
//               shows (main)
//   bit  26     the row is where a breakpoint on its line stops in this
//               function, as a debugger places one: the line's first row
//               that begins a statement, or, where that is the function's
//               first instruction, the row after the prologue
export const PROBE_MODULE = "probe";
export const PROBE_IMPORTS = {
  stop: "stop",
  note: "note",
  returned: "returned",
  returnedWide: "returnedWide",
};
export const KIND = { ROW: 0, ENTER: 1, LEAVE: 2, ARRIVE: 3 };

export const probeCode = ({
  line = 0,
  function: index = 0,
  file = 0,
  kind,
  isStmt = false,
  entry = false,
  shown = false,
  breakpoint = false,
}) =>
  line |
  index |
  (file << 16) |
  (kind << 20) |
  (isStmt ? 1 << 23 : 0) |
  (entry ? 1 << 24 : 0) |
  (shown ? 1 << 25 : 0) |
  (breakpoint ? 1 << 26 : 0);

export const readProbe = (code) => ({
  line: code & 0xffff,
  function: code & 0xffff,
  file: (code >> 16) & 0xf,
  kind: (code >> 20) & 0x7,
  isStmt: Boolean(code & (1 << 23)),
  entry: Boolean(code & (1 << 24)),
  shown: Boolean(code & (1 << 25)),
  breakpoint: Boolean(code & (1 << 26)),
});
