// Follows the program through its probes (probe-code.mjs): where each of
// its functions of the files shown is, line by line, which calls of them
// are running, with their frames, and what each returned; and, when asked
// to, stops it as a debugger does: a step at a time ("step"), a step in
// the same call ("next"), out of a call ("finish"), or at a breakpoint.
//
// A step goes on to the next line: it stops where a row that begins a
// statement of another line than the step's own begins, and where a
// function of the files shown is entered, at its first row after the
// prologue. A function of any other file is stepped over whole, as it
// has no probes. Within a step, the step's line follows the program: back
// from a call or at a branch's end, the line it is then in, and at any
// row but one that stops it, that row's, as a debugger that steps its way
// through each instruction sees it.
//
// "next" stops by the same rule, but only in the call it started in or in
// one that call returns to: a call made on the way, and each call made
// from there, runs whole, and its lines are not the step's. So a "next" at
// a member's last line goes back to its caller, and on past the rest of
// the caller's line. "finish" stops where the innermost call returns, in
// its caller, with the value it returned noted. A breakpoint stops the
// program wherever it runs (isBreakpoint tells which): at the row where a
// debugger places one (probe-code.mjs), in any call, however it runs.
//
// On the way to where "next", "finish" or "continue" stop, the stepper
// also stops at each place a step would (a passing stop: onStop is told
// so), so that the page keeps every step it passed; a free run stops only
// at a breakpoint.
import { KIND, PROBE_IMPORTS, readProbe } from "../shared/probe-code.mjs";

// What the page's onStop returns where the program does not wait at a
// stop but goes on at once, as it was, on its way to a stop further on;
// or onStop returns a MODE to go on in.
export const GO_ON = "go on";

// How the program runs from a stop, and so where it stops next: MODE.step
// at each step; next, finish and continue where a debugger's commands of
// those names would, passing the steps on the way; free at a breakpoint
// alone.
export const MODE = { step: "step", next: "next", finish: "finish", continue: "continue", free: "free" };
const PASSES = new Set([MODE.next, MODE.finish, MODE.continue]);

export function lineStepper({ onStop, isBreakpoint = () => false }) {
  // The program's functions of the files shown, innermost last, each with
  // its number among the functions probed, the line it is at ({ file,
  // line }, null before its first), the furthest line it has reached in
  // its own file, its frame base, whether it is the function whose
  // objects the page shows, and a number of its own among the calls made.
  let frames = [];
  let calls = 0;
  // The values returned since the page last took them, each { function,
  // bits }: the bits as the probe gave them, a Number for 32, a BigInt for 64.
  let returned = [];
  const noteReturned = (bits) => returned.push({ function: frames.at(-1)?.function, bits });
  // Where the last one to end was, once none is left.
  let ended = null;
  let mode = MODE.free;
  // The step's line and whether it is entering a function, as a step has
  // them; the line of "next", which follows only its own calls; the calls
  // "next" stops in (their numbers, outermost first), and the number of
  // calls running that "finish" stops below.
  let entering = false;
  let stepLine = null;
  let nextLine = null;
  let nextCalls = [];
  let finishBelow = 0;
  let returning = false;
  // What the last stop was: "step", "next", "return" (of "finish"), or
  // "breakpoint"; and whether it was a passing one.
  let stopKind = null;
  let passing = false;
  let resume = null;

  const sameLine = (a, b) => a && b && a.file === b.file && a.line === b.line;
  const inNextCalls = () =>
    frames.length > 0 &&
    frames.length <= nextCalls.length &&
    frames.at(-1).call === nextCalls[frames.length - 1];

  // Whether a row, where the program may stop, stops it: as what, and
  // whether in passing; null where it does not.
  function rowStop(probe, place) {
    const inOwn = mode === MODE.next && inNextCalls();
    const nextStops = inOwn && probe.isStmt && place && !sameLine(place, nextLine);
    if (inOwn && place) nextLine = place;
    if (mode === MODE.free) return probe.breakpoint && isBreakpoint(place) ? "breakpoint" : null;
    const stepStops = entering ? probe.entry : probe.isStmt && place && !sameLine(place, stepLine);
    if (stepStops) entering = false;
    if (stepStops || (place && !entering)) stepLine = place;
    if (probe.breakpoint && isBreakpoint(place)) return "breakpoint";
    if (nextStops) return MODE.next;
    if (stepStops) return PASSES.has(mode) ? "passing" : MODE.step;
    return null;
  }

  function arrive(probe, mayStop, base) {
    const place = probe.line ? { file: probe.file, line: probe.line } : null;
    const frame = frames.at(-1);
    if (frame && base) frame.base = base;
    if (place && frame) {
      frame.place = place;
      if (frame.file === undefined) frame.file = place.file;
      if (place.file === frame.file) frame.furthest = Math.max(frame.furthest, place.line);
    }
    if (!mayStop) {
      if (mode !== MODE.free && place && !entering) stepLine = place;
      if (mode === MODE.next && inNextCalls() && place) nextLine = place;
      return null;
    }
    return rowStop(probe, place);
  }

  // The program waits at a stop of KIND, unless the page goes on at once.
  function stopHere(kind) {
    passing = kind === "passing";
    stopKind = passing ? MODE.step : kind;
    if (!passing) {
      const place = frames.at(-1)?.place ?? null;
      stepLine = place;
      nextLine = place;
      entering = false;
    }
    const answer = onStop({ passing });
    if (passing || answer === GO_ON) return undefined;
    if (Object.values(MODE).includes(answer)) {
      setMode(answer);
      return undefined;
    }
    return new Promise((resolve) => (resume = resolve));
  }

  const imports = {
    [PROBE_IMPORTS.stop](code, base) {
      const probe = readProbe(code);
      // Back from the call "finish" runs out of, where it returns to.
      if (returning) {
        returning = false;
        arrive(probe, probe.kind !== KIND.ARRIVE, base);
        return stopHere("return");
      }
      const kind = arrive(probe, probe.kind !== KIND.ARRIVE, base);
      return kind ? stopHere(kind) : undefined;
    },
    [PROBE_IMPORTS.note](code, base) {
      const probe = readProbe(code);
      if (probe.kind === KIND.ENTER) {
        frames.push({
          function: probe.function,
          place: null,
          furthest: 0,
          base: 0,
          shown: probe.shown,
          call: calls++,
        });
        if (mode !== MODE.free) entering = true;
      } else if (probe.kind === KIND.LEAVE) {
        ended = frames.pop()?.place ?? ended;
        returning = mode === MODE.finish && frames.length > 0 && frames.length < finishBelow;
      } else {
        arrive(probe, false, base);
      }
    },
    [PROBE_IMPORTS.returned]: noteReturned,
    [PROBE_IMPORTS.returnedWide]: noteReturned,
  };

  // On from a stop, in MODE.
  function setMode(how) {
    mode = how;
    nextCalls = frames.map((frame) => frame.call);
    finishBelow = frames.length;
  }
  function goOn(how) {
    setMode(how);
    const going = resume;
    resume = null;
    going?.();
  }

  return {
    imports,
    // A new run: stepping from its start, or not.
    reset(step) {
      frames = [];
      calls = 0;
      returned = [];
      ended = null;
      mode = step ? MODE.step : MODE.free;
      entering = false;
      stepLine = null;
      nextLine = null;
      nextCalls = [];
      finishBelow = 0;
      returning = false;
      stopKind = null;
      passing = false;
      resume = null;
    },
    // What the last stop was, as the debugger's command that stops there:
    // "step" (and a passing stop), "next", "return" (of "finish"), or
    // "breakpoint"; and whether it was a passing one.
    get stopKind() {
      return stopKind;
    },
    get passing() {
      return passing;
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
    // On from a stop: as MODE says (a step, "next", and so on).
    goOn,
  };
}
