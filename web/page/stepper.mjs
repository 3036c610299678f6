// Follows the program through its probes (probe-code.mjs). For the
// functions of the files shown, the stepper tracks the line each one is
// at, which calls of them are running (with their frames), and what each
// returned. When asked, it stops the program as a debugger does: at each
// step ("step"), at the next step in the same call ("next"), on return
// from a call ("finish"), or at a breakpoint.
//
// A step goes on to the next line. It stops at a row that begins a
// statement on a line other than the step's own line. It also stops when
// a function of the files shown is entered, at the function's first row
// after the prologue. A function of any other file has no probes, so a
// step runs it whole. During a step, the step's line follows the
// program. After a return from a call, or at the end of a branch, it
// becomes the line the program is then in. At any row that does not stop
// the program, it becomes that row's line. This is how a debugger sees the
// line when it steps through each instruction.
//
// "next" stops by the same rule, but only in the call it started in, or in
// a call that one returns to. Any call made on the way runs whole, with
// the calls it makes, and its lines do not count for the step. So a
// "next" at a member function's last line goes back to its caller, and
// on past the rest of the caller's line. "finish" stops in the caller,
// where the innermost call returns, and records the value it returned. A
// breakpoint stops the program wherever it runs (isBreakpoint decides
// which places), in any call and in any mode. It stops at the row where a
// debugger would place it (probe-code.mjs).
//
// On the way to where "next", "finish" or "continue" stop, the stepper
// also stops at each place where a step would stop. These are passing
// stops: onStop is told so, and the page keeps each of them. A free run
// stops only at a breakpoint.
import { KIND, PROBE_IMPORTS, readProbe } from "../shared/probe-code.mjs";

// onStop returns GO_ON when the program should not wait at the stop but
// go on at once, in the same mode, towards a later stop. onStop may
// instead return a MODE to go on in, or undefined to wait.
export const GO_ON = "go on";

// How the program runs from a stop, which decides where it stops next.
// MODE.step stops at each step. MODE.next, MODE.finish and MODE.continue
// stop where the debugger commands of those names would, with passing
// stops at the steps on the way. MODE.free stops only at a breakpoint.
export const MODE = { step: "step", next: "next", finish: "finish", continue: "continue", free: "free" };
const PASSES = new Set([MODE.next, MODE.finish, MODE.continue]);

export function lineStepper({ onStop, isBreakpoint = () => false }) {
  // The running calls of functions of the files shown, innermost last.
  // Each frame holds the function's number among the probed functions;
  // the place it is at ({ file, line }, null before its first line); the
  // furthest line it has reached in its own file; its frame base; whether
  // it is the function whose objects the page shows; and a call number,
  // unique among the calls of this run.
  let frames = [];
  let calls = 0;
  // The values returned since the page last took them, each { function,
  // bits }. BITS is what the probe passed: a Number for a 32-bit value, a
  // BigInt for a 64-bit one.
  let returned = [];
  const noteReturned = (bits) => returned.push({ function: frames.at(-1)?.function, bits });
  // The place of the last call to end, used once no call is running.
  let ended = null;
  let mode = MODE.free;
  // ENTERING and STEPLINE: whether a step is entering a function, and
  // the step's line. NEXTLINE: the line of "next", which follows only its
  // own calls. NEXTCALLS: the call numbers "next" may stop in, outermost
  // first. FINISHBELOW: "finish" stops once fewer calls than this are
  // running. RETURNING: the call that "finish" runs out of has returned,
  // so the next row stops.
  let entering = false;
  let stepLine = null;
  let nextLine = null;
  let nextCalls = [];
  let finishBelow = 0;
  let returning = false;
  // The kind of the last stop: "step", "next", "return" (of "finish"), or
  // "breakpoint". PASSING says whether it was a passing stop.
  let stopKind = null;
  let passing = false;
  let resume = null;

  const sameLine = (a, b) => a && b && a.file === b.file && a.line === b.line;
  const inNextCalls = () =>
    frames.length > 0 &&
    frames.length <= nextCalls.length &&
    frames.at(-1).call === nextCalls[frames.length - 1];

  // Decides whether a row where the program may stop does stop it.
  // Returns the kind of stop ("breakpoint", MODE.next, MODE.step or
  // "passing"), or null.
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

  // Stops the program with a stop of KIND. Returns a promise that the
  // program waits for, or undefined when the program goes on at once (a
  // passing stop, or onStop returned GO_ON or a MODE).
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
      // The call that "finish" runs out of has returned. This row, in the
      // caller, is the stop.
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

  // Goes on from a stop, in mode HOW.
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
    // Prepares for a new run. With STEP, the run stops at its first step.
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
    // The kind of the last stop, named after the debugger command that
    // stops there: "step" (also for a passing stop), "next", "return" (of
    // "finish"), or "breakpoint". `passing` says whether it was a passing
    // stop.
    get stopKind() {
      return stopKind;
    },
    get passing() {
      return passing;
    },
    // Where the program is in the files shown, innermost first, as
    // { file, line }. Each file appears once, with the line of the
    // innermost running call in it. Once no call is running, the list
    // holds the place where the last one ended.
    places() {
      const places = frames.length ? frames.map((frame) => frame.place) : [ended];
      const found = [];
      for (const place of places.reverse())
        if (place && !found.some(({ file }) => file === place.file)) found.push(place);
      return found;
    },
    // The frame of the function whose objects the page shows, as { base,
    // furthest }, or null when it is not running.
    objectsFrame() {
      const frame = frames.findLast((candidate) => candidate.shown);
      return frame ? { base: frame.base, furthest: frame.furthest } : null;
    },
    // The calls running, outermost first. Each is { function, place, base,
    // furthest }. FURTHEST is the furthest line the call has reached in its
    // own file.
    calls() {
      return frames.map(({ function: index, place, base, furthest }) => ({
        function: index,
        place,
        base,
        furthest,
      }));
    },
    // The values returned since they were last taken. With TAKE, the list
    // is emptied.
    returned(take) {
      const list = returned;
      if (take) returned = [];
      return list;
    },
    // Goes on from a stop in the given MODE.
    goOn,
  };
}
