// One run of the program, from its start until it ends or a newer run
// replaces it. A run owns its console (run-console.mjs) and its stepper
// (stepper.mjs). It records the stops it reaches in the page's history
// (stop-history.mjs), which it clears as it starts. It may have a goal: a
// link's stop or a line chosen in the code. The run goes on to its goal
// without waiting at the stops before it. It also keeps the lines typed in
// it, and its current state. The run reads the program's state
// (stop-state.mjs) and draws it (run-views.mjs) at each wait of a free
// run, and at each stop of a run taken a step at a time, except the stops
// it passes on its way to its goal.
//
// dispose() is the only thing that ends a run, and the page calls it when
// a newer run replaces this one. The run's console closes. None of the
// callbacks the run gave out (to its console, its stepper, the history,
// the frames to come, its program's end) does anything afterwards. The
// program stays waiting where it is.
//
// programRun({ module, terminal, softKeyboard, history, breakpoints, step,
// link, page }) makes a run of MODULE, the compiled program, on the page's
// terminal and soft keyboard (terminal.mjs). It keeps its stops in
// HISTORY. Without STEP, it runs freely. With STEP, it stops at the first
// line and then at each step. With LINK ({ stop, finishes, entries }), it
// goes on to that stop. On the way it does what "Esci" does from each
// stop in FINISHES, and it types the entries as the program asks for
// them. BREAKPOINTS (breakpoints.mjs) are the page's. The run stops at
// them, except on its way to its goal. PAGE receives these calls as the
// run goes on:
//   stateChanged()  the run's state changed; the page updates its buttons.
//   stopAdded()  a free run reached another stop; the page updates the
//                controls that go back.
//   linkChanged()  the link to the stop shown (fragment(), below) may
//                have changed; the page updates the address.
//   stopped(said, tookKeyboard)  the run is stopped at the live stop, and
//                the stop is drawn. SAID is what a screen reader says of
//                it. TOOKKEYBOARD is true if the focus should go back to
//                the buttons: a read on the way moved it to the terminal,
//                or a free run (focused on the terminal) stopped at a
//                breakpoint.
//   ended(status, missed)  the program ended with STATUS. MISSED is the
//                line chosen ({ file, line }) where it never stopped, or
//                null.
//   refused()    a link's stop is not a stop of this run. The page starts
//                another run, which replaces this one.
//
// The run offers:
//   start()      runs the program. It returns a promise of the program's
//                end, rejected with what kept the program from running.
//                The page stores the run before it calls start(), because
//                PAGE's callbacks read the run's state.
//   state        what the run is doing now, for the step buttons:
//                "free" (it runs on its own), "stopped" at a line,
//                "stepping" on to the next stop (or waiting for the
//                console on the way), or "ended" (also before it starts).
//   fragment()   the link to the stop shown (step-link.mjs), or null.
//   step()       "Passo". From a stop shown again, it shows the next stop
//                reached. From the live stop, the program takes its next
//                step.
//   next()       "Passo oltre", from the live stop: on to the next step in
//                the same call, or in one it returns to (stepper.mjs).
//   finish()     "Esci", from the live stop: on until the innermost call
//                returns, stopped in its caller.
//   canNext()    whether "Passo oltre" can go on from the stop shown: only
//                from the live stop.
//   canFinish()  whether "Esci" can go on from the stop shown: only from
//                the live stop, in a call that main made.
//   goOn()       "Continua". It shows the last stop, then goes on to the
//                next breakpoint, with passing stops on the way. With no
//                breakpoint set, it runs on freely.
//   runTo(place) goes to a line chosen in the code ({ file, line }). It
//                shows the next stop already reached there, or else steps
//                the program on until it stops there.
//   dispose()    for a newer run: the console closes, and the run does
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

// The facts from the debug information about main's objects and the
// probed functions (make-page.mjs puts them in #debug-facts).
export const facts = JSON.parse(document.getElementById("debug-facts").textContent);

const atLine = (state, { file, line }) => state.places[0]?.file === file && state.places[0].line === line;

const STOPPED_MARK = "numero-stopped";
// The words that a screen reader hears after a stop's number, by the
// kind of stop.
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
  // Every callback the run gives out is wrapped by whileLive(). Once the
  // run is disposed of, the wrapper does not call CALLBACK and returns
  // OTHERWISE.
  function whileLive(callback, otherwise) {
    return (...args) => (disposed ? otherwise : callback(...args));
  }

  let runState = "ended";
  function setRunState(state) {
    runState = state;
    page.stateChanged();
  }

  // The goal that the program runs on to without waiting at the stops
  // before it: { stop } for a link's stop, { file, line } for a line
  // chosen, or null.
  let goal = link && { stop: link.stop };
  // The numbers of the stops that "Esci" went on from. A link must name
  // them, because "Esci" stops where no step stops: where the call
  // returns.
  const finishes = link ? [...link.finishes] : [];
  // TYPED: the lines the program has read whole in this run. TOTYPE: the
  // lines a link gave that the program has not yet asked for.
  const typed = [];
  const toType = link ? [...link.entries] : [];
  // Whether the address names the stop shown. This is true in a run taken
  // a step at a time, until it runs on freely: a free run's waits are not
  // steps, so a link cannot name them.
  let linkable = step;

  // The state last read. The next state's values are compared with it,
  // even if that state was never drawn because a newer drawing replaced
  // it.
  let lastState = null;
  // Returns a function that draws STATE, to be called now or later.
  function drawing(state) {
    const before = lastState;
    lastState = state;
    return () => showState(state, before);
  }
  // Counts the updates of the views. An update put off to a later frame
  // is dropped if a newer one has started since.
  let updates = 0;

  let io = null;
  let stepper = null;

  // Gives the keyboard to the console, and scrolls the console into view.
  // xterm.js focuses its field without scrolling, and the terminal draws
  // nothing while it is out of view.
  function toTheConsole() {
    terminal.focus();
    document.getElementById("terminal").scrollIntoView({ block: "nearest" });
  }

  async function start() {
    io = openConsole(terminal, softKeyboard, history, {
      line: whileLive(() => {
        if (toType.length) return toType.shift();
        // The link has no more lines to type, so its stop cannot be
        // reached in this run.
        if (goal?.stop !== undefined) page.refused();
        return undefined;
      }),
      key: whileLive(() => goal?.stop !== undefined, false),
      read: whileLive((line) => typed.push(line)),
      // No keys reach the program while a link's stop is still the goal
      // (until it is reached, or "Continua" drops it), nor while an
      // earlier stop is shown.
      takesKeys: () => goal?.stop === undefined && history.live,
    });
    history.clear();
    page.linkChanged();
    // Scroll the run's console into view. The terminal draws nothing while
    // it is out of view. A learner who started the run from further down
    // the page (from the code, with the keyboard) then sees what it writes.
    document.getElementById("terminal").scrollIntoView({ block: "nearest" });
    // The program's memory, once the program is instantiated.
    let memory = null;
    // Whether the focus should go back to the buttons at the next stop:
    // a read during a step moved it to the terminal, or a free run
    // stopped at a breakpoint.
    let tookKeyboard = false;
    stepper = lineStepper({
      isBreakpoint: (place) => breakpoints.has(place),
      onStop: whileLive(({ passing }) => {
        // The values returned since the program last stopped. A passing
        // stop leaves them for the stop that the control is going to.
        const state = stopState(memory, stepper, facts, { take: !passing });
        const draw = drawing(state);
        const strip = stripOf(state);
        // The stop's number among those reached; the first stop (at main's
        // first line) is 0. The number makes each stop's words differ from
        // the last's, so that a screen reader says each one.
        const reached = history.count;
        const kind = STOP_SAID[stepper.stopKind] ?? "";
        const said = strip.length ? `Passo ${reached}${kind}: ${strip.slice(0, 2).join("; ")}` : "";
        history.record(state, said);
        // A passing stop is kept in the history, to be shown again.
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
        // A free run that stops at a breakpoint is then stopped as a step
        // is, and the focus moves from the console to the buttons.
        if (runState === "free") {
          tookKeyboard = true;
          setRunState("stepping");
        }
        // The stop is shown once the terminal has processed all that the
        // program wrote before it, so that the stop and its console agree.
        // By then "Continua" may have run the program on (it too takes
        // steps); the checks below then skip the drawing.
        const show = whileLive(() => {
          if (runState !== "stepping" || history.count !== reached + 1) return;
          draw();
          setRunState("stopped");
          page.stopped(said, tookKeyboard);
          tookKeyboard = false;
        });
        // A wait's drawing that is still to come is dropped in favour of
        // the stop's.
        updates++;
        // Marks the moment the program stopped, for the benchmarks
        // (bench/).
        performance.mark(STOPPED_MARK);
        history.afterTaken(show);
      }),
    });
    stepper.reset(step);
    setRunState(step ? "stepping" : "free");
    if (step) for (const view of codeViews()) view.details.open = true;
    drawing(EMPTY_STATE)();
    if (!step) terminal.focus();
    // At each wait, the program's state is read at once. In a free run,
    // the returned values are those since the last wait. In a step they
    // are those since the step's stop, and are not taken, so that the
    // next stop lists them again. In a step, the terminal takes the focus
    // for the wait.
    const atWait = whileLive(() => {
      const state = stopState(memory, stepper, facts, { take: runState === "free" });
      const draw = drawing(state);
      // In a free run, each wait is recorded as a stop to come back to.
      if (runState === "free") {
        history.record(state, "");
        page.stopAdded();
      }
      const update = ++updates;
      const shown = whileLive(() => {
        if (update === updates) draw();
      });
      // In a free run, the views are drawn after the terminal has drawn
      // what came before the wait, so the prompt appears first. The
      // terminal draws what it processed at the next animation frame, and
      // WebKit may run that frame's callbacks a frame late. So the views
      // wait two frames, counted from when the terminal has processed the
      // bytes.
      const afterPrompt = () => requestAnimationFrame(() => requestAnimationFrame(shown));
      if (runState === "free") history.afterTaken(afterPrompt);
      else shown();
      // A learner who ran on to a line from further down the page (on a
      // phone, the code is below the console) then sees the prompt the
      // program waits at.
      if (runState === "stepping") {
        tookKeyboard ||= !document.activeElement?.classList.contains("xterm-helper-textarea");
        toTheConsole();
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
    // A run replaced while its program was being instantiated never
    // starts. A run replaced while it ran reports nothing of its end, not
    // even the error from its console closed under it.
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

  // "Passo oltre" can go on only from the live stop. "Esci" can go on only
  // from the live stop, in a call that main made.
  function canNext() {
    return runState === "stopped" && history.live;
  }
  function canFinish() {
    return canNext() && stepper.calls().length > 1;
  }

  function finish(status) {
    // A link's stop that lies past the run's end is not a stop of this
    // run.
    if (goal?.stop !== undefined) return page.refused();
    const missed = goal;
    goal = null;
    setRunState("ended");
    // The end is drawn last: a wait's drawing still to come is dropped.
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
    // From a stop shown again, a step shows the next stop reached. From
    // the live stop, the program takes the step.
    step() {
      if (!history.live) return history.show(history.shown + 1);
      setRunState("stepping");
      stepper.goOn(MODE.step);
    },
    // "Passo oltre" and "Esci" do nothing unless canNext() and
    // canFinish() allow them.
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
    // With a breakpoint set, "Continua" goes on to the next one, with
    // passing stops on the way. With none, the program runs freely.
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
      toTheConsole();
      stepper.goOn(MODE.free);
    },
    // For a line chosen, shows the next stop at that line among those
    // reached after the one shown. If there is none, the program steps on
    // from the last stop until it stops there.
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
