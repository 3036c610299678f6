// Follows the program through its probes (probe-code.mjs): where each of
// its functions of the files shown is, line by line, which calls of them
// are running, with their frames, and what each returned; and, when asked
// to, stops it a step at a time, as a debugger's "step" does.
//
// A step goes on to the next line: it stops where a row that begins a
// statement of another line than the step's own begins, and where a
// function of the files shown is entered, at its first row after the
// prologue. A function of any other file is stepped over whole, as it
// has no probes. Within a step, the step's line follows the program: back
// from a call or at a branch's end, the line it is then in, and at any
// row but one that stops it, that row's, as a debugger that steps its way
// through each instruction sees it.
import { KIND, PROBE_IMPORTS, readProbe } from "../shared/probe-code.mjs";

// What the page's onStop returns where the program does not wait at a
// stop but takes another step at once, on its way to a stop further on.
export const GO_ON = "go on";

export function lineStepper({ onStop }) {
  // The program's functions of the files shown, innermost last, each with
  // its number among the functions probed, the line it is at ({ file,
  // line }, null before its first), the furthest line it has reached in
  // its own file, its frame base, and whether it is the function whose
  // objects the page shows.
  let frames = [];
  // The values returned since the page last took them, each { function,
  // bits }: the bits as the probe gave them, a Number for 32, a BigInt for 64.
  let returned = [];
  const noteReturned = (bits) => returned.push({ function: frames.at(-1)?.function, bits });
  // Where the last one to end was, once none is left.
  let ended = null;
  let stepping = false;
  let entering = false;
  let stepLine = null;
  let resume = null;

  const sameLine = (a, b) => a && b && a.file === b.file && a.line === b.line;

  function arrive(probe, mayStop, base) {
    const place = probe.line ? { file: probe.file, line: probe.line } : null;
    const frame = frames.at(-1);
    if (frame && base) frame.base = base;
    if (place && frame) {
      frame.place = place;
      if (frame.file === undefined) frame.file = place.file;
      if (place.file === frame.file) frame.furthest = Math.max(frame.furthest, place.line);
    }
    if (!stepping) return false;
    const stops = entering ? probe.entry : probe.isStmt && place && !sameLine(place, stepLine);
    if (mayStop && stops) {
      stepping = false;
      entering = false;
      stepLine = place;
      return true;
    }
    if (place && !entering) stepLine = place;
    return false;
  }

  const imports = {
    [PROBE_IMPORTS.stop](code, base) {
      if (!arrive(readProbe(code), true, base)) return undefined;
      if (onStop() === GO_ON) {
        stepping = true;
        return undefined;
      }
      return new Promise((resolve) => (resume = resolve));
    },
    [PROBE_IMPORTS.note](code, base) {
      const probe = readProbe(code);
      if (probe.kind === KIND.ENTER) {
        frames.push({ function: probe.function, place: null, furthest: 0, base: 0, shown: probe.shown });
        if (stepping) entering = true;
      } else if (probe.kind === KIND.LEAVE) {
        ended = frames.pop()?.place ?? ended;
      } else {
        arrive(probe, false, base);
      }
    },
    [PROBE_IMPORTS.returned]: noteReturned,
    [PROBE_IMPORTS.returnedWide]: noteReturned,
  };

  return {
    imports,
    // A new run: stepping from its start, or not.
    reset(step) {
      frames = [];
      returned = [];
      ended = null;
      stepping = step;
      entering = false;
      stepLine = null;
      resume = null;
    },
    // Where the program is in the files shown: for each file, the line of
    // the innermost of its functions there, innermost first ({ file, line });
    // once no function is left, the line where the last one ended.
    places() {
      const places = frames.length ? frames.map((frame) => frame.place) : [ended];
      const found = [];
      for (const place of places.reverse())
        if (place && !found.some(({ file }) => file === place.file)) found.push(place);
      return found;
    },
    // The frame of the function whose objects the page shows, while it
    // runs: { base, furthest }, or null.
    objectsFrame() {
      const frame = frames.findLast((candidate) => candidate.shown);
      return frame ? { base: frame.base, furthest: frame.furthest } : null;
    },
    // The calls running, outermost first: each { function, place, base,
    // furthest }, furthest being the furthest line it has reached in its
    // own file.
    calls() {
      return frames.map(({ function: index, place, base, furthest }) => ({
        function: index,
        place,
        base,
        furthest,
      }));
    },
    // The values returned since the last time they were taken; with TAKE,
    // they are taken.
    returned(take) {
      const list = returned;
      if (take) returned = [];
      return list;
    },
    // On from a stop: a step, or freely to the end.
    step() {
      stepping = true;
      const going = resume;
      resume = null;
      going?.();
    },
    run() {
      stepping = false;
      const going = resume;
      resume = null;
      going?.();
    },
  };
}
