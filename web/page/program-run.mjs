// One run of the program, from its start until it ends or a newer run
// replaces it: its console (run-console.mjs), its stepper (stepper.mjs),
// the stops it reaches (in the page's history, stop-history.mjs, which it
// clears as it starts), where it runs on to without waiting at the stops
// before (its goal: a link's stop, or a line chosen in the code), the
// lines typed in it, and what it does now. At each wait of a free run, and
// at each stop when it runs a step at a time, but those it passes on its
// way to its goal, it reads the program's state (stop-state.mjs) and draws
// it (run-views.mjs).
//
// A run that a newer one replaces is disposed of, and that is the one
// place that ends it: its console closes, and none of the callbacks it
// gave out (to its console, its stepper, the history, the frames to come,
// its program's end) does anything after; its program waits where it is.
//
// programRun({ module, terminal, softKeyboard, history, breakpoints, step,
// link, page }) makes a run of MODULE, the program compiled, on the page's
// terminal and soft keyboard (terminal.mjs), keeping its stops in HISTORY:
// freely, or, with STEP, stopped at its first line and then a step at a
// time; with LINK ({ stop, finishes, entries }), on to that stop, going on
// from each stop of FINISHES as "Esci" does and typing its entries as the
// program asks for them. BREAKPOINTS (breakpoints.mjs) are the page's: a
// run stops at them, but on its way to its goal (a link's stop or a line
// chosen). PAGE is what the page does as the run goes on:
//   stateChanged()  the run's state changed: the buttons follow;
//   stopAdded()  a free run reached a stop more: the way back follows;
//   linkChanged()  the link to the stop shown (fragment(), below) may
//                have changed: the address follows;
//   stopped(said, tookKeyboard)  the run is stopped at a live stop, drawn:
//                SAID is what a screen reader says of it, and TOOKKEYBOARD
//                whether a read on the way took the keyboard from the
//                page's buttons;
//   ended(status, missed)  the program ended with STATUS; MISSED is the
//                line chosen ({ file, line }) it never stopped at, or null;
//   refused()    a link's stop is no stop of this run: the page starts
//                another, which replaces it.
//
// The run offers:
//   start()      runs the program: a promise of its end, rejected with
//                what kept the program from running. The page holds the
//                run before it starts it, as PAGE reads the run's state;
//   state        what the run does now, as the buttons that step show it:
//                "free" (it runs on its own), "stopped" at a line,
//                "stepping" on to the next (or waiting for the console on
//                the way), or "ended" (and so before it starts);
//   fragment()   the link to the stop shown (step-link.mjs), or null;
//   step()       "Passo": from a stop shown again, the next one reached;
//                from the live one, the program's next step;
//   next()       "Passo oltre", from the live stop: on to the next step in
//                the same call or one it returns to (stepper.mjs);
//   finish()     "Esci", from the live stop: on until the innermost call
//                returns, and stopped in its caller;
//   canNext()    whether "Passo oltre" can go on from the stop shown: the
//                live one;
//   canFinish()  whether "Esci" can go on from the stop shown: the live
//                one, in a call that main made;
//   goOn()       "Continua": the last stop, then on to the next breakpoint,
//                taking the steps on the way, or, with none set, on freely;
//   runTo(place) a line chosen in the code ({ file, line }): the next stop
//                there, or the program stepped on until it stops there;
//   dispose()    for a newer run: its console closes, and the run does
//                nothing more.
import { interpret } from "../shared/interpreter.mjs";
import { PROBE_MODULE } from "../shared/probe-code.mjs";
import { asyncified } from "../shared/asyncify.mjs";
import { GO_ON, MODE, lineStepper } from "./stepper.mjs";
import { stopState } from "./stop-state.mjs";
import { EMPTY_STATE, codeViews, showState, stripOf } from "./run-views.mjs";
import { linkFragment } from "./step-link.mjs";
import { consoleWasi, ProgramExit } from "./console-wasi.mjs";
import { openConsole } from "./run-console.mjs";

// What the debug information says of main's objects and of the functions
// probed (make-page.mjs).
export const facts = JSON.parse(document.getElementById("debug-facts").textContent);

const atLine = (state, { file, line }) => state.places[0]?.file === file && state.places[0].line === line;

const STOPPED_MARK = "numero-stopped";
// What a stop's words add to its number, by the kind of stop it is.
const STOP_SAID = { return: ", al ritorno", breakpoint: ", al punto di interruzione" };

export function programRun({
  module,
  terminal,
  softKeyboard,
  history,
  breakpoints,
  step = false,
  link = null,
  page,
}) {
  let disposed = false;
  // Every callback the run gives out goes through here: once the run is
  // disposed of, CALLBACK does nothing, and gives OTHERWISE.
  function whileLive(callback, otherwise) {
    return (...args) => (disposed ? otherwise : callback(...args));
  }

  let runState = "ended";
  function setRunState(state) {
    runState = state;
    page.stateChanged();
  }

  // Where the program runs on to without waiting at the stops before it:
  // { stop }, a link's, or { file, line }, a line chosen; or null.
  let goal = link && { stop: link.stop };
  // The stops that "Esci" went on from, by number, each to the stop where
  // the call returned: a link names them, as no step stops there.
  const finishes = link ? [...link.finishes] : [];
  // The lines the program has read whole in this run, and those a link gave
  // that it has yet to ask for.
  const typed = [];
  const toType = link ? [...link.entries] : [];
  // Whether the address names the stop shown: in a run taken a step at a
  // time, until it runs on freely, as its waits are not its steps.
  let linkable = step;

  // The state last read, which the next one's values are held to, even
  // where a newer one's drawing replaced its own.
  let lastState = null;
  // Draws STATE, now or when the function returned is called.
  function drawing(state) {
    const before = lastState;
    lastState = state;
    return () => showState(state, before);
  }
  // The updates of the lines and objects shown, so that one put off to the
  // next frame gives way to any newer one.
  let updates = 0;

  let io = null;
  let stepper = null;

  async function start() {
    io = openConsole(terminal, softKeyboard, history, {
      line: whileLive(() => {
        if (toType.length) return toType.shift();
        // A link's stop that only more lines would reach is no stop of its run.
        if (goal?.stop !== undefined) page.refused();
        return undefined;
      }),
      key: whileLive(() => goal?.stop !== undefined, false),
      read: whileLive((line) => typed.push(line)),
      // The keys are a link's own until its stop (or until the learner
      // takes the run on), and none reach the program while an earlier
      // stop is shown.
      takesKeys: () => goal?.stop === undefined && history.live,
    });
    history.clear();
    page.linkChanged();
    // The run's console in view: the terminal draws nothing while it is out
    // of it, and a learner who started the run from further down the page
    // (from the code, with the keyboard) sees what it writes.
    document.getElementById("terminal").scrollIntoView({ block: "nearest" });
    // The program's memory, once it is there.
    let memory = null;
    // Whether a read, in a step, took the keyboard from the page's buttons.
    let tookKeyboard = false;
    stepper = lineStepper({
      isBreakpoint: (place) => breakpoints.has(place),
      onStop: whileLive(({ passing }) => {
        // What returned since the program last stopped: a step passed on
        // the way to a control's stop leaves it to that stop.
        const state = stopState(memory, stepper, facts, { take: !passing });
        const draw = drawing(state);
        const strip = stripOf(state);
        // The stop's number among those reached, the first (at main's first
        // line) 0: each stop's words differ from the last's, so a screen
        // reader says each.
        const reached = history.count;
        const kind = STOP_SAID[stepper.stopKind] ?? "";
        const said = strip.length ? `Passo ${reached}${kind}: ${strip.slice(0, 2).join("; ")}` : "";
        history.record(state, said);
        // A step passed on the way is kept, to be shown again.
        if (passing) return GO_ON;
        if (goal?.stop !== undefined && reached < goal.stop) {
          if (!finishes.includes(reached)) return MODE.step;
          // "Esci" goes on only from a call that main made.
          if (stepper.calls().length > 1) return MODE.finish;
          page.refused();
          return undefined;
        }
        if (goal && goal.stop === undefined && !atLine(state, goal)) return GO_ON;
        goal = null;
        // A free run stopped at a breakpoint is stopped as a step is, and
        // the keyboard goes from the console to the buttons.
        if (runState === "free") {
          tookKeyboard = true;
          setRunState("stepping");
        }
        // Shown once the terminal has taken in all that the program wrote
        // before this stop, so that the stop and its console agree.
        // "Continua", which steps take too, may have run the program on by
        // then.
        const show = whileLive(() => {
          if (runState !== "stepping" || history.count !== reached + 1) return;
          draw();
          setRunState("stopped");
          page.stopped(said, tookKeyboard);
          tookKeyboard = false;
        });
        // A wait's drawing still to come gives way to the stop's.
        updates++;
        // The moment the program stopped, for the benchmarks (bench/).
        performance.mark(STOPPED_MARK);
        history.afterTaken(show);
      }),
    });
    stepper.reset(step);
    setRunState(step ? "stepping" : "free");
    if (step) for (const view of codeViews()) view.details.open = true;
    drawing(EMPTY_STATE)();
    if (!step) terminal.focus();
    // At each wait, the program's state there, read at once; in a free
    // run, what returned since the last wait, and in a step, since its stop
    // (and the stop then says it again). In a step, the terminal takes the
    // keyboard for the wait.
    const atWait = whileLive(() => {
      const state = stopState(memory, stepper, facts, { take: runState === "free" });
      const draw = drawing(state);
      // In a free run, each wait is a stop to come back to.
      if (runState === "free") {
        history.record(state, "");
        page.stopAdded();
      }
      const update = ++updates;
      const shown = whileLive(() => {
        if (update === updates) draw();
      });
      // In a free run, a frame after the terminal has drawn what came
      // before the wait: the prompt first, then the views. The terminal
      // draws what it took at the frame after, which WebKit may run only
      // after a frame: the two are counted from when it has taken it.
      const afterPrompt = () => requestAnimationFrame(() => requestAnimationFrame(shown));
      if (runState === "free") history.afterTaken(afterPrompt);
      else shown();
      // The terminal in view too: a learner who ran on to a line from
      // further down the page (a phone's code is below the console) sees
      // the prompt it waits at.
      if (runState === "stepping") {
        tookKeyboard ||= !document.activeElement?.classList.contains("xterm-helper-textarea");
        terminal.focus();
        document.getElementById("terminal").scrollIntoView({ block: "nearest" });
      }
    });
    function waits(wait) {
      return (...args) => {
        atWait();
        return wait(...args);
      };
    }
    const wasi = consoleWasi({ write: io.write, read: waits(io.read) }, () => memory);
    const readKey = waits(io.readKey);
    const system = (command) => {
      const bytes = new Uint8Array(memory.buffer, command);
      const text = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
      return interpret(text, { write: io.write, readKey });
    };
    const program = asyncified({
      wasi_snapshot_preview1: wasi,
      env: { system },
      [PROBE_MODULE]: stepper.imports,
    });
    const instance = await WebAssembly.instantiate(module, program.imports);
    // A run replaced while its program was being made never starts; one
    // that a newer one replaced as it ran says nothing of its end, not
    // even of its console closed under it.
    const begin = whileLive(() => {
      memory = instance.exports.memory;
      return program.run(instance, "_start").then(
        whileLive(() => finish(0)),
        whileLive((error) => {
          if (!(error instanceof ProgramExit)) throw error;
          return finish(error.status);
        }),
      );
    });
    return begin();
  }

  // Whether "Passo oltre" can go on from the stop shown: the live one; and
  // "Esci", from the live one in a call that main made.
  function canNext() {
    return runState === "stopped" && history.live;
  }
  function canFinish() {
    return canNext() && stepper.calls().length > 1;
  }

  function finish(status) {
    // A link's stop past the run's end is no stop of it.
    if (goal?.stop !== undefined) return page.refused();
    const missed = goal;
    goal = null;
    setRunState("ended");
    // The end is drawn last: a wait's drawing still to come gives way to it.
    updates++;
    drawing({
      ...(lastState ?? EMPTY_STATE),
      places: stepper.places(),
      calls: [],
      returned: [],
      frames: [],
    })();
    page.ended(status, missed);
  }

  return {
    start,
    get state() {
      return runState;
    },
    fragment: () =>
      linkable && history.count
        ? linkFragment({
            stop: history.shown,
            finishes: finishes.filter((from) => from < history.shown),
            breakpoints: breakpoints.list(),
            entries: [...typed, ...toType],
          })
        : null,
    // A step from a stop shown again goes on to the next one reached; from
    // the live one, the program takes it.
    step() {
      if (!history.live) return history.show(history.shown + 1);
      setRunState("stepping");
      stepper.goOn(MODE.step);
    },
    // "Passo oltre" and "Esci", from the live stop, and "Esci" only where a
    // call is running in main.
    next() {
      if (!canNext()) return;
      setRunState("stepping");
      stepper.goOn(MODE.next);
    },
    finish() {
      if (!canFinish()) return;
      finishes.push(history.shown);
      setRunState("stepping");
      stepper.goOn(MODE.finish);
    },
    canNext,
    canFinish,
    // With a breakpoint set, on to the next one, taking the steps on the
    // way; with none, freely to the end.
    goOn() {
      history.show(history.count - 1);
      goal = null;
      if (breakpoints.size) {
        setRunState("stepping");
        stepper.goOn(MODE.continue);
        return;
      }
      linkable = false;
      page.linkChanged();
      setRunState("free");
      terminal.focus();
      stepper.goOn(MODE.free);
    },
    // A line chosen: the next stop there, among those reached after the
    // one shown, or else the program steps on from the last until it
    // stops there.
    runTo(place) {
      if (runState !== "stopped" && runState !== "ended") return;
      const later = history.findAfter(history.shown, (state) => atLine(state, place));
      if (later >= 0) return history.show(later);
      if (runState === "ended") return;
      if (!history.live) history.show(history.count - 1);
      goal = place;
      setRunState("stepping");
      stepper.goOn(MODE.step);
    },
    dispose() {
      disposed = true;
      io?.close();
    },
  };
}
