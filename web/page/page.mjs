// The page: the program's console in a terminal (xterm.js, with xterm-pty's
// line discipline, which echoes, edits and hands over a line on Enter as a
// Linux terminal does: terminal.mjs, run-console.mjs), the program run in
// it, and its end; beside it the views of the run (run-views.mjs): the
// code, with the line the program is at marked in each file, main's
// objects, the calls running and what they returned, as the program's own
// probes and memory tell them (stepper.mjs, stop-state.mjs): at each wait
// of a free run, and at each stop when it runs a step at a time, but those
// it passes on its way to a line chosen in the code (line-choice.mjs) or
// to a link's stop. Every stop reached is kept (stop-history.mjs), to be
// shown again; and the address names the stop shown, with the lines typed,
// for a link that opens the page there (step-link.mjs, page-address.mjs).
import { interpret } from "../shared/interpreter.mjs";
import { PROBE_MODULE } from "../shared/probe-code.mjs";
import { GO_ON, lineStepper } from "./stepper.mjs";
import { stopState } from "./stop-state.mjs";
import { EMPTY_STATE, codeViews, showState, stripOf } from "./run-views.mjs";
import { stopHistory } from "./stop-history.mjs";
import { onLineChosen } from "./line-choice.mjs";
import { followedLink, linkFragment } from "./step-link.mjs";
import { openTerminal } from "./terminal.mjs";
import { openConsole } from "./run-console.mjs";
import { isWritten, linkAddress, showAddress } from "./page-address.mjs";
import { consoleWasi, ProgramExit } from "./console-wasi.mjs";
import { asyncified } from "../shared/asyncify.mjs";

const statusLine = document.getElementById("status");
const stepStart = document.getElementById("step-start");
const stepButton = document.getElementById("step");
const continueButton = document.getElementById("continue");
const backButton = document.getElementById("back");
const stopSlider = document.getElementById("stop");
const stopLabel = document.getElementById("stop-label");
const stepSaid = document.getElementById("step-said");
const again = document.getElementById("again");
const copy = document.getElementById("copy");
const copied = document.getElementById("copied");
const copyLink = document.getElementById("copy-link");

// The terminal's code and the program travel compressed (make-page.mjs),
// which every engine that runs WebAssembly can undo.
function canRun() {
  return typeof WebAssembly === "object" && typeof DecompressionStream === "function";
}

// A plain loop: Uint8Array.from with a function to call for each of the
// hundreds of thousands of characters takes WebKit milliseconds more, on
// the way to the first prompt.
async function unpacked(id) {
  const text = atob(document.getElementById(id).textContent);
  const bytes = new Uint8Array(text.length);
  for (let at = 0; at < text.length; at++) bytes[at] = text.charCodeAt(at);
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

let terminal, softKeyboard, history;
// The last run's console, closed for the next one's.
let runConsole = null;

// The history of the runs' stops, over the page's one terminal. While a
// stop asked to be shown again is on its way, the console and the views
// are busy: a screen reader says the stop once they show it whole. A live
// stop is said once drawn, and the run is never busy while the program
// reads.
function keepHistory() {
  const runView = document.getElementById("run");
  history = stopHistory(
    terminal,
    (stop, before) => {
      showState(stop.state, before?.state);
      // "Continua" from a stop shown again goes on freely, where no step is said.
      stepSaid.textContent = runState === "free" ? "" : stop.said;
      showControls();
      writeLink();
    },
    (busy) => runView.setAttribute("aria-busy", String(busy)),
  );
}

// What the debug information says of main's objects and of the functions
// probed (make-page.mjs), and the state last read, which the next one's
// values are held to, even where a newer one's drawing replaced its own.
const facts = JSON.parse(document.getElementById("debug-facts").textContent);
let lastState = null;
// Draws STATE, now or when the function returned is called.
function drawing(state) {
  const before = lastState;
  lastState = state;
  return () => showState(state, before);
}

// What the run does now, as the buttons that step show it: "free" (it runs
// on its own), "stopped" at a line, "stepping" on to the next (or waiting
// for the console on the way), or "ended".
let runState = "ended";
function setRunState(state) {
  runState = state;
  stepButton.disabled = state !== "stopped";
  continueButton.disabled = state !== "stopped" && state !== "stepping";
  showControls();
}

// The way back: "Indietro" and the slider, over the stops reached (the
// waits, in a free run), whenever the program is not on its way between two.
function showControls() {
  const still = runState !== "stepping";
  const last = Math.max(history.count - 1, 0);
  const shown = Math.max(history.shown, 0);
  backButton.disabled = !still || shown === 0;
  stopSlider.disabled = !still || last === 0;
  stopSlider.max = String(last);
  stopSlider.value = String(shown);
  stopLabel.textContent = `passo ${shown} di ${last}`;
}

// Where the program runs on to without waiting at the stops before it:
// { stop }, a link's, or { file, line }, a line chosen; or null.
let goal = null;
const atLine = (state, { file, line }) => state.places[0]?.file === file && state.places[0].line === line;
// The lines the program has read whole in this run, and those a link gave
// that it has yet to ask for.
let typed = [];
let toType = [];
// Whether the address names the stop shown: in a run taken a step at a
// time, until it runs on freely, as its waits are not its steps.
let linkable = false;
function writeLink() {
  const fragment = linkable && history.count ? linkFragment(history.shown, [...typed, ...toType]) : null;
  copyLink.disabled = !fragment;
  showAddress(fragment ?? "");
}
const LINK_REFUSED = "Non è stato possibile seguire il link: il programma riparte dall'inizio.";

let compiled = null;
// A run of the program, and whatever keeps it from running said on the page.
const start = (options) => run(compiled, options).catch((error) => cannotRun(error.message));
const refuseLink = () => start({ notice: LINK_REFUSED });

let runs = 0;
let stepper = null;
// The updates of the lines and objects shown, so that one put off to the
// next frame gives way to any newer one.
let updates = 0;

// Runs the program: freely, or, with STEP, stopped at its first line and
// then a step at a time, as the buttons say; with LINK ({ stop, entries }),
// on to that stop, its entries typed as the program asks for them. NOTICE
// goes in the status line.
async function run(module, { step = false, link = null, notice = "" } = {}) {
  const thisRun = ++runs;
  statusLine.textContent = notice;
  copied.textContent = "";
  stepSaid.textContent = "";
  again.hidden = true;
  goal = link && { stop: link.stop };
  typed = [];
  toType = link ? [...link.entries] : [];
  linkable = step;
  runConsole?.close();
  const io = (runConsole = openConsole(terminal, softKeyboard, history, {
    line() {
      if (thisRun !== runs) return undefined;
      if (toType.length) return toType.shift();
      // A link's stop that only more lines would reach is no stop of its run.
      if (goal?.stop !== undefined) refuseLink();
      return undefined;
    },
    key: () => thisRun === runs && goal?.stop !== undefined,
    read: (line) => thisRun === runs && typed.push(line),
  }));
  history.clear();
  writeLink();
  // The keys are the link's own until its stop.
  terminal.options.disableStdin = goal !== null;
  // The run's console in view: the terminal draws nothing while it is out
  // of it, and a learner who started the run from further down the page
  // (from the code, with the keyboard) sees what it writes.
  document.getElementById("terminal").scrollIntoView({ block: "nearest" });
  // The program's memory, once it is there.
  let memory = null;
  // Whether a read, in a step, took the keyboard from the page's buttons.
  let tookKeyboard = false;
  stepper = lineStepper({
    onStop() {
      const state = stopState(memory, stepper, facts);
      const draw = drawing(state);
      const strip = stripOf(state);
      // The stop's number among those reached, the first (at main's first
      // line) 0: each stop's words differ from the last's, so a screen
      // reader says each.
      const reached = history.count;
      const said = strip.length ? `Passo ${reached}: ${strip.slice(0, 2).join("; ")}` : "";
      history.record(state, said);
      if (goal && !(goal.stop !== undefined ? reached >= goal.stop : atLine(state, goal))) return GO_ON;
      goal = null;
      terminal.options.disableStdin = false;
      // Shown once the terminal has taken in all that the program wrote
      // before this stop, so that the stop and its console agree.
      // "Continua", which steps take too, may have run the program on by
      // then.
      const show = () => {
        if (thisRun !== runs || runState !== "stepping" || history.count !== reached + 1) return;
        draw();
        stepSaid.textContent = said;
        setRunState("stopped");
        writeLink();
        // The keyboard goes on to the button that steps on, from the one
        // that started the steps, or back from the terminal after a read.
        const focused = document.activeElement;
        if (tookKeyboard || [document.body, stepStart, stepButton].includes(focused)) stepButton.focus();
        tookKeyboard = false;
      };
      history.afterTaken(show);
    },
  });
  stepper.reset(step);
  setRunState(step ? "stepping" : "free");
  if (step) for (const view of codeViews()) view.details.open = true;
  lastState = null;
  drawing(EMPTY_STATE)();
  if (!step) terminal.focus();
  // At each wait, the program's state there, read at once; in a free
  // run, what returned since the last wait, and in a step, since its stop
  // (and the stop then says it again). In a step, the terminal takes the
  // keyboard for the wait.
  const waits = (wait) =>
    function (...args) {
      if (thisRun === runs) {
        const state = stopState(memory, stepper, facts, { take: runState === "free" });
        const draw = drawing(state);
        // In a free run, each wait is a stop to come back to.
        if (runState === "free") {
          history.record(state, "");
          showControls();
        }
        const update = ++updates;
        const shown = () => {
          if (thisRun === runs && update === updates) draw();
        };
        // In a free run, a frame after the terminal has drawn what came
        // before the wait: the prompt first, then the views. The terminal
        // draws what it took at the frame after, which WebKit may run only
        // after a frame: the two are counted from when it has taken it.
        const afterPrompt = () => requestAnimationFrame(() => requestAnimationFrame(shown));
        if (runState === "free") history.afterTaken(afterPrompt);
        else shown();
      }
      // The terminal in view too: a learner who ran on to a line from
      // further down the page (a phone's code is below the console) sees
      // the prompt it waits at.
      if (runState === "stepping" && thisRun === runs) {
        tookKeyboard ||= !document.activeElement?.classList.contains("xterm-helper-textarea");
        terminal.focus();
        document.getElementById("terminal").scrollIntoView({ block: "nearest" });
      }
      return wait(...args);
    };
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
  // A run replaced while its program was being made never starts.
  if (thisRun !== runs) return;
  memory = instance.exports.memory;
  let status = 0;
  try {
    await program.run(instance, "_start");
  } catch (error) {
    // A run that a newer one replaced says nothing, not even of its console
    // closed under it.
    if (thisRun !== runs) return;
    if (!(error instanceof ProgramExit)) throw error;
    status = error.status;
  }
  if (thisRun !== runs) return;
  // A link's stop past the run's end is no stop of it.
  if (goal?.stop !== undefined) return refuseLink();
  const missed = goal;
  goal = null;
  setRunState("ended");
  // The end is drawn last: a wait's drawing still to come gives way to it.
  updates++;
  drawing({ ...(lastState ?? EMPTY_STATE), places: stepper.places(), calls: [], returned: [], frames: [] })();
  statusLine.textContent =
    "Il programma è terminato con stato " +
    status +
    "." +
    (missed ? ` Non si è fermato alla riga ${missed.line} di ${codeViews()[missed.file].name}.` : "");
  again.hidden = false;
}

// The console's text, as plain lines, without the blanks that end them: a
// row that goes on from the one above it is part of that line, and the
// empty rows below the last go.
function consoleText() {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let row = 0; row < buffer.length; row++) {
    const line = buffer.getLine(row);
    const text = line.translateToString(true);
    if (line.isWrapped && lines.length) lines[lines.length - 1] += text;
    else lines.push(text);
  }
  while (lines.length && lines.at(-1) === "") lines.pop();
  return lines.map((line) => line.trimEnd() + "\n").join("");
}

// Through the clipboard's own call, or, where a browser refuses that, as a
// selection copied.
async function toClipboard(text, done) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const field = document.createElement("textarea");
    field.value = text;
    document.body.append(field);
    field.select();
    document.execCommand("copy");
    field.remove();
  }
  copied.textContent = done;
}

// Whatever stops the program from running is said on the page.
function cannotRun(reason) {
  const message = document.getElementById("unsupported");
  if (reason) message.textContent = "Il programma non può essere eseguito qui: " + reason;
  message.hidden = false;
  document.getElementById("terminal").hidden = true;
  again.hidden = true;
  copy.hidden = true;
  copyLink.hidden = true;
  for (const button of [stepStart, stepButton, continueButton]) button.hidden = true;
}

if (canRun()) {
  try {
    // The program compiles while the terminal opens: an engine compiles
    // WebAssembly on threads of its own, and the prompt comes sooner.
    const [opened, module] = await Promise.all([
      unpacked("terminal-code").then((code) => openTerminal(new TextDecoder().decode(code))),
      unpacked("program").then((bytes) => WebAssembly.compile(bytes)),
    ]);
    ({ terminal, softKeyboard } = opened);
    keepHistory();
    compiled = module;
    again.addEventListener("click", () => start());
    stepStart.addEventListener("click", () => start({ step: true }));
    stepStart.disabled = false;
    // A step from a stop shown again goes on to the next one reached; from
    // the live one, the program takes it.
    stepButton.addEventListener("click", () => {
      if (!history.live) return history.show(history.shown + 1);
      setRunState("stepping");
      stepper.step();
    });
    backButton.addEventListener("click", () => history.show(history.shown - 1));
    stopSlider.addEventListener("input", () => history.show(Number(stopSlider.value)));
    continueButton.addEventListener("click", () => {
      history.show(history.count - 1);
      goal = null;
      linkable = false;
      writeLink();
      setRunState("free");
      stepSaid.textContent = "";
      terminal.focus();
      stepper.run();
    });
    // A line chosen: the next stop there, among those reached after the
    // one shown, or else the program steps on from the last until it
    // stops there.
    onLineChosen(document.getElementById("code"), (place) => {
      if (runState !== "stopped" && runState !== "ended") return;
      const later = history.findAfter(history.shown, (state) => atLine(state, place));
      if (later >= 0) return history.show(later);
      if (runState === "ended") return;
      if (!history.live) history.show(history.count - 1);
      goal = place;
      setRunState("stepping");
      stepper.step();
    });
    copy.addEventListener("click", () => toClipboard(consoleText(), "Sessione copiata."));
    copyLink.addEventListener("click", () => toClipboard(linkAddress(), "Link copiato."));
    copy.hidden = false;
    copyLink.hidden = false;
    // The address, as opened or as changed by hand: a link to a stop, or
    // the page as it starts.
    const fromAddress = () => {
      const link = location.hash ? followedLink(location.hash) : null;
      return start(link ? { step: true, link } : { notice: location.hash ? LINK_REFUSED : "" });
    };
    addEventListener("hashchange", () => !isWritten(location.hash) && fromAddress());
    await fromAddress();
  } catch (error) {
    cannotRun(error.message);
  }
} else {
  cannotRun();
}
