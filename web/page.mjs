// The page: the program's console in a terminal (xterm.js, with xterm-pty's
// line discipline, which echoes, edits and hands over a line on Enter as a
// Linux terminal does), the program run in it, and its end.
import { interpret } from "./interpreter.mjs";
import { consoleWasi, ProgramExit } from "./console-wasi.mjs";

// Defined by the scripts before this one: xterm.js, then xterm-pty.
const { Terminal, openpty, Termios, Flags } = globalThis;

const statusLine = document.getElementById("status");
const again = document.getElementById("again");

function canRun() {
  // Each read waits for the terminal, which needs JavaScript Promise
  // Integration (on by default from Chromium 137).
  return (
    typeof WebAssembly === "object" &&
    typeof WebAssembly.Suspending === "function" &&
    typeof WebAssembly.promising === "function"
  );
}

function programBytes() {
  const text = document.getElementById("program").textContent.trim();
  return Uint8Array.from(atob(text), (character) => character.charCodeAt(0));
}

const terminal = new Terminal({ screenReaderMode: true, cursorBlink: true, rows: 24, cols: 80 });
terminal.open(document.getElementById("terminal"));
const { master, slave } = openpty();
terminal.loadAddon(master);

// The line discipline says a line is ready, or, for Ctrl-D on an empty
// line, that input ended: then nothing is there to read.
let waiting = null;
let endsOfInput = 0;
slave.onReadable(() => {
  if (!slave.readable) endsOfInput++;
  if (waiting) waiting();
});
const somethingToRead = () => new Promise((resolve) => (waiting = resolve));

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
  again.hidden = true;
  terminal.reset();
  endsOfInput = 0;
  terminal.focus();
  let memory = null;
  const wasi = consoleWasi({ write, read }, () => memory);
  wasi.fd_read = new WebAssembly.Suspending(wasi.fd_read);
  const system = new WebAssembly.Suspending(async (command) => {
    const bytes = new Uint8Array(memory.buffer, command);
    const text = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
    return interpret(text, { write, readKey });
  });
  const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi, env: { system } });
  memory = instance.exports.memory;
  let status = 0;
  try {
    await WebAssembly.promising(instance.exports._start)();
  } catch (error) {
    if (!(error instanceof ProgramExit)) throw error;
    status = error.status;
  }
  statusLine.textContent = "Il programma è terminato con stato " + status + ".";
  again.hidden = false;
}

// Whatever stops the program from running is said on the page.
function cannotRun(reason) {
  const message = document.getElementById("unsupported");
  if (reason) message.textContent = "Il programma non può essere eseguito qui: " + reason;
  message.hidden = false;
  document.getElementById("terminal").hidden = true;
  again.hidden = true;
}

if (canRun()) {
  try {
    const module = await WebAssembly.compile(programBytes());
    again.addEventListener("click", () => run(module).catch((error) => cannotRun(error.message)));
    await run(module);
  } catch (error) {
    cannotRun(error.message);
  }
} else {
  cannotRun();
}
