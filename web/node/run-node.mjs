// Runs a program built for WASI the way a console runs a native one, with
// Node's own WASI. Standard input, output and error are this process's,
// and the exit status is the program's. The program's command interpreter
// is interpreter.mjs. Its key is one byte from a pipe or file (none at the
// end of input), or one key press on a terminal, read without echo.
//
//   node run-node.mjs PROGRAM.wasm [ARGUMENT...]
import { readFileSync, readSync, writeSync } from "node:fs";
import { WASI } from "node:wasi";
import { interpret } from "../shared/interpreter.mjs";

const [program, ...programArguments] = process.argv.slice(2);
if (!program) {
  process.stderr.write("usage: node run-node.mjs PROGRAM.wasm [ARGUMENT...]\n");
  process.exit(2);
}

// Reads into BUFFER, and waits while the descriptor has nothing yet.
// Returns 0 at the end of input, or where there is no input at all.
function readWaiting(buffer) {
  for (;;) {
    try {
      return readSync(0, buffer, 0, buffer.length, null);
    } catch (error) {
      if (error.code === "EAGAIN") {
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);
      } else if (error.code === "EOF" || error.code === "EBADF") {
        return 0;
      } else {
        throw error;
      }
    }
  }
}

function readKey() {
  if (!process.stdin.isTTY) {
    readWaiting(Buffer.alloc(1));
    return;
  }
  // A key may be several bytes (an arrow key): all that one press sent.
  process.stdin.setRawMode(true);
  try {
    readWaiting(Buffer.alloc(16));
  } finally {
    process.stdin.setRawMode(false);
  }
}

// Of the files, the program sees the working directory alone, under its own
// path, as a native program there would: a test runner may write its
// results there (GoogleTest its list of tests, for CMake, say).
const wasi = new WASI({
  version: "preview1",
  args: [program, ...programArguments],
  env: {},
  preopens: { [process.cwd()]: process.cwd() },
  returnOnExit: true,
});
// The program calls it only once it runs, when instance is there.
const env = {
  system(command) {
    const bytes = new Uint8Array(instance.exports.memory.buffer, command);
    const text = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
    return interpret(text, { write: (text) => writeSync(1, text), readKey });
  },
};
const module = await WebAssembly.compile(readFileSync(program));
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport, env });
process.exitCode = wasi.start(instance);
