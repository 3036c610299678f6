// The command interpreter that the WebAssembly program's host supplies, as
// the console's interpreter does for the native program. Both hosts use
// it: the page and the test runner (run-node.mjs). It knows one command,
// the one the program hands it: "pause", which shows the console's prompt
// and waits for one key. The host reads the key: io.readKey() returns once
// a key came, or returns a promise of that.
export const PAUSE_PROMPT = "Premere un tasto per continuare . . . ";

// The shell's status for a command it does not have.
const NOT_FOUND = 127;

export function interpret(command, io) {
  if (command !== "pause") {
    return NOT_FOUND;
  }
  io.write(PAUSE_PROMPT);
  const ended = () => {
    io.write("\n");
    return 0;
  };
  const key = io.readKey();
  return key instanceof Promise ? key.then(ended) : ended();
}
