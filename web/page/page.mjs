// The page: the program's console in a terminal (xterm.js, with xterm-pty's
// line discipline, which echoes, edits and hands over a line on Enter as a
// Linux terminal does: terminal.mjs, run-console.mjs), the program run in
// it, and its end; with it the views of the run (run-views.mjs): the
// picture of memory and main's objects, the calls running and what they
// returned, below the console, and the code, with the line the program is
// at marked in each file, beside it on a wide screen and below on a narrow
// one, as the program's own probes and memory tell them (stepper.mjs,
// stop-state.mjs): at each wait
// of a free run, and at each stop when it runs a step at a time, but those
// it passes on its way to a line chosen in the code (line-choice.mjs) or
// to a link's stop. Every stop reached is kept (stop-history.mjs), to be
// shown again; and the address names the stop shown, with the lines typed,
// the stops "Esci" went on from and the breakpoints set (breakpoints.mjs),
// for a link that opens the page there (step-link.mjs, page-address.mjs).
//
// The page holds the current run (program-run.mjs), which the buttons
// that step, the way back and the address follow; a new run replaces it.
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
// The breakpoints set in the code; the link names them.
const breakpoints = pageBreakpoints(facts.breakpointLines, () => run && writeLink());
onCodeViewsMade(() => breakpoints.draw());
// The run of the program that the page shows, and the program compiled.
let run = null;
let compiled = null;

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
      stepSaid.textContent = run.state === "free" ? "" : stop.said;
      showControls();
      writeLink();
    },
    (busy) => runView.setAttribute("aria-busy", String(busy)),
  );
}

// The buttons that step, as the run's state allows them.
function showRunState() {
  stepButton.disabled = run.state !== "stopped";
  continueButton.disabled = run.state !== "stopped" && run.state !== "stepping";
  showControls();
}

// The way back: "Indietro" and the slider, over the stops reached (the
// waits, in a free run), whenever the program is not on its way between two;
// and "Passo oltre" and "Esci", which go on from the live stop alone.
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

// The link to the stop shown, in the address and for its button.
function writeLink() {
  const fragment = run.fragment();
  copyLink.disabled = !fragment;
  showAddress(fragment ?? "");
}
const LINK_REFUSED = "Non è stato possibile seguire il link: il programma riparte dall'inizio.";

// What the page does as the run goes on (program-run.mjs).
const shownRun = {
  stateChanged: showRunState,
  stopAdded: showControls,
  linkChanged: writeLink,
  stopped(said, tookKeyboard) {
    stepSaid.textContent = said;
    writeLink();
    // The keyboard goes on to the button that steps on, from the one
    // that started the steps, or back from the terminal after a read.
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

// Runs the program, replacing the run before: freely, or, with STEP,
// stopped at its first line and then a step at a time, as the buttons
// say; with LINK ({ stop, finishes, entries }), on to that stop, its entries typed
// as the program asks for them. NOTICE goes in the status line; whatever
// keeps the program from running is said on the page.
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
  for (const button of [stepStart, stepButton, nextButton, finishButton, continueButton])
    button.hidden = true;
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
    stepButton.addEventListener("click", () => run.step());
    nextButton.addEventListener("click", () => run.next());
    finishButton.addEventListener("click", () => run.finish());
    // "s" starts the steps only where no run is taken a step at a time.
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
    // The address, as opened or as changed by hand: a link to a stop, or
    // the page as it starts.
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
