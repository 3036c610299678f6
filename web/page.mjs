// The page: the program's console in a terminal (xterm.js, with xterm-pty's
// line discipline, which echoes, edits and hands over a line on Enter as a
// Linux terminal does), the program run in it, and its end.
import { interpret } from "./interpreter.mjs";
import { isSoftKey, readSoftKeyboard } from "./soft-keyboard.mjs";
import { consoleWasi, ProgramExit } from "./console-wasi.mjs";
import { asyncified } from "./asyncify.mjs";

const statusLine = document.getElementById("status");
const again = document.getElementById("again");
const copy = document.getElementById("copy");
const copied = document.getElementById("copied");

// The terminal's code and the program travel compressed (make-page.mjs),
// which every engine that runs WebAssembly can undo.
function canRun() {
  return typeof WebAssembly === "object" && typeof DecompressionStream === "function";
}

async function unpacked(id) {
  const bytes = Uint8Array.from(atob(document.getElementById(id).textContent), (character) =>
    character.charCodeAt(0),
  );
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The most columns the terminal has (80, as a console has) and the fewest
// that show each line of the dialogue whole: the longest, the title, is 53
// with the tab before it.
const COLUMNS = 80;
const FEWEST_COLUMNS = 54;
const FONT_SIZE = 15;
const FONT_FAMILY = "courier-new, courier, monospace";

// Columns and font for the width the page has: 80 columns where they fit
// (any desktop window), as many as fit at the usual font on a tablet, and
// on a phone the font that fits the fewest columns.
function fitted(width) {
  const measure = document.createElement("canvas").getContext("2d");
  const cellWidth = (size) => {
    measure.font = size + "px " + FONT_FAMILY;
    return measure.measureText("W").width;
  };
  let fontSize = FONT_SIZE;
  while (fontSize > 6 && FEWEST_COLUMNS * cellWidth(fontSize) > width) fontSize--;
  return { fontSize, cols: Math.max(1, Math.min(COLUMNS, Math.floor(width / cellWidth(fontSize)))) };
}

let terminal, softKeyboard, master, slave, Termios, Flags;

// Room for the terminal: the page's width, less the page's margins, the
// terminal's own padding and two pixels, as xterm.js rounds a cell to whole
// device pixels.
function room() {
  const element = document.getElementById("terminal");
  const style = getComputedStyle(element);
  const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const body = getComputedStyle(document.body);
  const margins = parseFloat(body.marginLeft) + parseFloat(body.marginRight);
  return document.documentElement.clientWidth - margins - padding - 2;
}

function fit() {
  const { fontSize, cols } = fitted(room());
  if (terminal.options.fontSize !== fontSize) terminal.options.fontSize = fontSize;
  if (terminal.cols !== cols) terminal.resize(cols, terminal.rows);
}

async function openTerminal() {
  // xterm.js, then xterm-pty, define their globals as the plain script
  // they are; the page's policy lets it run by its hash.
  const code = document.createElement("script");
  code.textContent = new TextDecoder().decode(await unpacked("terminal-code"));
  document.head.append(code);
  ({ Termios, Flags } = globalThis);
  const { fontSize, cols } = fitted(room());
  terminal = new globalThis.Terminal({
    screenReaderMode: true,
    cursorBlink: true,
    rows: 24,
    cols,
    fontSize,
    fontFamily: FONT_FAMILY,
  });
  const element = document.getElementById("terminal");
  terminal.open(element);
  // The keys xterm.js reads: not a soft keyboard's, whose edits are read as
  // they come, nor Tab, which moves on from the terminal as from any field,
  // so that a keyboard alone reaches the rest of the page (the program
  // reads no tab).
  terminal.attachCustomKeyEventHandler((event) => !isSoftKey(event) && event.key !== "Tab");
  softKeyboard = readSoftKeyboard(terminal, element);
  addEventListener("resize", fit);
}

// The line discipline says a line is ready, or, for Ctrl-D on an empty
// line, that input ended: then nothing is there to read.
let waiting = null;
let endsOfInput = 0;
const somethingToRead = () => new Promise((resolve) => (waiting = resolve));

// Each run has a console of its own: nothing typed after the last one
// ended (the rest of a word at its pause, say) reaches the next.
function openConsole() {
  master?.dispose();
  ({ master, slave } = globalThis.openpty());
  terminal.loadAddon(master);
  terminal.reset();
  softKeyboard.clear();
  endsOfInput = 0;
  slave.onReadable(() => {
    if (!slave.readable) endsOfInput++;
    if (waiting) waiting();
  });
}

async function read(maximum) {
  for (;;) {
    if (slave.readable) return Uint8Array.from(slave.read(maximum));
    if (endsOfInput > 0) {
      endsOfInput--;
      return new Uint8Array(0);
    }
    await somethingToRead();
  }
}

// One key, unechoed: the terminal reads single keys while the pause waits.
async function readKey() {
  const saved = slave.ioctl("TCGETS");
  const keys = saved.lflag & ~(Flags.ICANON | Flags.ECHO | Flags.ISIG | Flags.IEXTEN);
  slave.ioctl("TCSETS", new Termios(saved.iflag, saved.oflag, saved.cflag, keys, saved.cc));
  try {
    while (!slave.readable) await somethingToRead();
    slave.read();
  } finally {
    slave.ioctl("TCSETS", saved);
  }
}

const write = (text) => slave.write(typeof text === "string" ? text : Array.from(text));

async function run(module) {
  statusLine.textContent = "";
  copied.textContent = "";
  again.hidden = true;
  openConsole();
  terminal.focus();
  let memory = null;
  const wasi = consoleWasi({ write, read }, () => memory);
  const system = (command) => {
    const bytes = new Uint8Array(memory.buffer, command);
    const text = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
    return interpret(text, { write, readKey });
  };
  const program = asyncified({ wasi_snapshot_preview1: wasi, env: { system } });
  const instance = await WebAssembly.instantiate(module, program.imports);
  memory = instance.exports.memory;
  let status = 0;
  try {
    await program.run(instance, "_start");
  } catch (error) {
    if (!(error instanceof ProgramExit)) throw error;
    status = error.status;
  }
  statusLine.textContent = "Il programma è terminato con stato " + status + ".";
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
async function toClipboard(text) {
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
  copied.textContent = "Sessione copiata.";
}

// Whatever stops the program from running is said on the page.
function cannotRun(reason) {
  const message = document.getElementById("unsupported");
  if (reason) message.textContent = "Il programma non può essere eseguito qui: " + reason;
  message.hidden = false;
  document.getElementById("terminal").hidden = true;
  again.hidden = true;
  copy.hidden = true;
}

if (canRun()) {
  try {
    await openTerminal();
    const module = await WebAssembly.compile(await unpacked("program"));
    again.addEventListener("click", () => run(module).catch((error) => cannotRun(error.message)));
    copy.addEventListener("click", () => toClipboard(consoleText()));
    copy.hidden = false;
    await run(module);
  } catch (error) {
    cannotRun(error.message);
  }
} else {
  cannotRun();
}
