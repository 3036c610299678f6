// The page's entry module. It shows the program's console in a terminal
// (terminal.mjs, run-console.mjs). The terminal is xterm.js with
// xterm-pty's line discipline, which echoes and edits a line and hands it
// over on Enter, as a Linux terminal does. The page runs the program in
// that terminal and reports its end.
//
// The page also shows the views of the run (run-views.mjs). The picture
// of memory, main's objects, the calls running and what they returned are
// below the console. The code, with the line the program is at
// marked in each file, is beside the console on a wide screen and below
// it on a narrow one. The program's own probes and memory supply every
// view (stepper.mjs, stop-state.mjs). The views are drawn at each wait of
// a free run, and at each stop of a run taken a step at a time, except
// the stops passed on the way to a line chosen in the code
// (line-choice.mjs) or to a link's stop.
//
// Every stop reached is kept (stop-history.mjs), so that it can be shown
// again. The address names the stop shown, with the lines typed, the stops
// "Esci" went on from, and the breakpoints set (breakpoints.mjs). Opening
// that address opens the page at that stop (step-link.mjs,
// page-address.mjs).
//
// The page holds the current run (program-run.mjs). The step buttons, the
// controls that go back, and the address follow that run. Starting a new
// run replaces it.
import { codeViews, onCodeViewsMade, showState } from "./run-views.mjs";
import { stopHistory } from "./stop-history.mjs";
import { onLineChosen } from "./line-choice.mjs";
import { followedLink } from "./step-link.mjs";
import { openTerminal } from "./terminal.mjs";
import { isWritten, linkAddress, showAddress } from "./page-address.mjs";
import { facts, programRun } from "./program-run.mjs";
import { pageBreakpoints } from "./breakpoints.mjs";
import { takeControlKeys } from "./control-keys.mjs";

const statusLine = document.getElementById("status");
const stepStart = document.getElementById("step-start");
const stepButton = document.getElementById("step");
const nextButton = document.getElementById("next");
const finishButton = document.getElementById("finish");
const continueButton = document.getElementById("continue");
const backButton = document.getElementById("back");
const stopSlider = document.getElementById("stop");
const stopLabel = document.getElementById("stop-label");
const stepSaid = document.getElementById("step-said");
const again = document.getElementById("again");
const copy = document.getElementById("copy");
const copied = document.getElementById("copied");
const copyLink = document.getElementById("copy-link");

// The terminal's code and the program are embedded gzip-compressed
// (make-page.mjs), so the page also needs DecompressionStream. Every
// engine that runs WebAssembly provides it.
function canRun() {
  return typeof WebAssembly === "object" && typeof DecompressionStream === "function";
}

// Decodes the base64 text of element ID and decompresses it. The loop is
// a plain one because Uint8Array.from with a mapping function, called for
// each of hundreds of thousands of characters, costs WebKit milliseconds
// more before the first prompt.
async function unpacked(id) {
  const text = atob(document.getElementById(id).textContent);
  const bytes = new Uint8Array(text.length);
  for (let at = 0; at < text.length; at++) bytes[at] = text.charCodeAt(at);
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

let terminal, softKeyboard, history;
// The breakpoints set in the code. The link names them, so each change
// rewrites it.
const breakpoints = pageBreakpoints(facts.breakpointLines, () => run && writeLink());
onCodeViewsMade(() => breakpoints.draw());
// The run of the program that the page shows, and the compiled program.
let run = null;
let compiled = null;

// Makes the history of the runs' stops, over the page's one terminal.
// While a stop that was asked for is on its way, #run is marked
// aria-busy, so that a screen reader reads the stop once it is shown
// whole. A live stop is read once it is drawn. #run is never busy while
// the program reads.
function keepHistory() {
  const runView = document.getElementById("run");
  history = stopHistory(
    terminal,
    (stop, before) => {
      showState(stop.state, before?.state);
      // "Continua" from a stop shown again may run freely, and a free run
      // announces no step.
      stepSaid.textContent = run.state === "free" ? "" : stop.said;
      showControls();
      writeLink();
    },
    (busy) => runView.setAttribute("aria-busy", String(busy)),
  );
}

// Enables the step buttons as the run's state allows.
function showRunState() {
  stepButton.disabled = run.state !== "stopped";
  continueButton.disabled = run.state !== "stopped" && run.state !== "stepping";
  showControls();
}

// Updates the controls that go back: "Indietro" and the slider over the
// stops reached (in a free run, its waits). They are enabled whenever the
// program is not on its way between two stops. Also updates "Passo oltre"
// and "Esci", which go on only from the live stop.
function showControls() {
  const still = run.state !== "stepping";
  const last = Math.max(history.count - 1, 0);
  const shown = Math.max(history.shown, 0);
  backButton.disabled = !still || shown === 0;
  nextButton.disabled = !run.canNext();
  finishButton.disabled = !run.canFinish();
  stopSlider.disabled = !still || last === 0;
  stopSlider.max = String(last);
  stopSlider.value = String(shown);
  stopLabel.textContent = `passo ${shown} di ${last}`;
}

// Writes the link to the stop shown into the address, and enables or
// disables "Copia il link".
function writeLink() {
  const fragment = run.fragment();
  copyLink.disabled = !fragment;
  showAddress(fragment ?? "");
}
const LINK_REFUSED = "Non è stato possibile seguire il link: il programma riparte dall'inizio.";

// The page's callbacks for the run (PAGE in program-run.mjs).
const shownRun = {
  stateChanged: showRunState,
  stopAdded: showControls,
  linkChanged: writeLink,
  stopped(said, tookKeyboard) {
    stepSaid.textContent = said;
    writeLink();
    // The focus moves to "Passo": from "Passo passo", which started the
    // steps, or back from the terminal after a read.
    const focused = document.activeElement;
    if (tookKeyboard || [document.body, stepStart, stepButton].includes(focused)) stepButton.focus();
  },
  ended(status, missed) {
    statusLine.textContent =
      "Il programma è terminato con stato " +
      status +
      "." +
      (missed ? ` Non si è fermato alla riga ${missed.line} di ${codeViews()[missed.file].name}.` : "");
    again.hidden = false;
  },
  refused: () => refuseLink(),
};

// Runs the program and replaces the run before. Without STEP, it runs
// freely. With STEP, it stops at its first line and then goes a step at a
// time, as the buttons say. With LINK ({ stop, finishes, entries }), it
// goes on to that stop and types the entries as the program asks for
// them. NOTICE goes in the status line. Whatever keeps the program from
// running is shown on the page.
function start({ step = false, link = null, notice = "" } = {}) {
  run?.dispose();
  statusLine.textContent = notice;
  copied.textContent = "";
  stepSaid.textContent = "";
  again.hidden = true;
  run = programRun({
    module: compiled,
    terminal,
    softKeyboard,
    history,
    breakpoints,
    step,
    link,
    page: shownRun,
  });
  return run.start().catch((error) => cannotRun(error.message));
}
const refuseLink = () => start({ notice: LINK_REFUSED });

// Returns the console's text as plain lines, without trailing blanks. A
// wrapped row joins the line above it, and the empty rows after the last
// line are dropped.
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

// Copies TEXT with navigator.clipboard.writeText(). Where the browser
// refuses, it selects the text in a temporary field and copies it with
// document.execCommand("copy"). Then it shows DONE.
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

// Shows on the page why the program cannot run, and hides the controls.
function cannotRun(reason) {
  const message = document.getElementById("unsupported");
  if (reason) message.textContent = "Il programma non può essere eseguito qui: " + reason;
  message.hidden = false;
  document.getElementById("terminal").hidden = true;
  again.hidden = true;
  copy.hidden = true;
  copyLink.hidden = true;
  for (const button of [stepStart, stepButton, nextButton, finishButton, continueButton])
    button.hidden = true;
}

if (canRun()) {
  try {
    // The program compiles while the terminal opens. Engines compile
    // WebAssembly on threads of their own, so the prompt comes sooner.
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
    stepButton.addEventListener("click", () => run.step());
    nextButton.addEventListener("click", () => run.next());
    finishButton.addEventListener("click", () => run.finish());
    // "s" presses "Passo passo" only when no run is being taken a step at
    // a time.
    takeControlKeys((button) => button !== stepStart || run.state === "free" || run.state === "ended");
    backButton.addEventListener("click", () => history.show(history.shown - 1));
    stopSlider.addEventListener("input", () => history.show(Number(stopSlider.value)));
    continueButton.addEventListener("click", () => {
      stepSaid.textContent = "";
      run.goOn();
    });
    onLineChosen(document.getElementById("code"), (place) => run.runTo(place));
    copy.addEventListener("click", () => toClipboard(consoleText(), "Sessione copiata."));
    copyLink.addEventListener("click", () => toClipboard(linkAddress(), "Link copiato."));
    copy.hidden = false;
    copyLink.hidden = false;
    // Starts a run from the address, as opened or as edited by hand. A
    // valid link to a stop is followed. Any other fragment is refused, and
    // the program starts from its beginning.
    const fromAddress = () => {
      const link = location.hash ? followedLink(location.hash) : null;
      const followed = link && breakpoints.replace(link.breakpoints);
      return start(followed ? { step: true, link } : { notice: location.hash ? LINK_REFUSED : "" });
    };
    addEventListener("hashchange", () => !isWritten(location.hash) && fromAddress());
    await fromAddress();
  } catch (error) {
    cannotRun(error.message);
  }
} else {
  cannotRun();
}
