// A run's console: a pseudo-terminal of its own on the page's terminal
// (xterm-pty's, whose line discipline echoes, edits and hands over a line
// on Enter as a Linux terminal does), which the program writes to and
// reads from (console-wasi.mjs), and the pause reads a key from.
//
// Each run has a console of its own: nothing typed after the last one
// ended (the rest of a word at its pause, say) reaches the next, and a run
// left behind (by a new one started while it waited) never reads again.
// Where the program would wait for a line, TYPIST.line() may give one to
// type for it, and TYPIST.key() say to press a key at the pause; each
// line the program reads whole goes to TYPIST.read(line). What the
// terminal sends (keys, a paste, a soft keyboard's edits) reaches the
// console only while TYPIST.takesKeys() says so. HISTORY
// (stop-history.mjs) counts the bytes the console sends the terminal.
//
// openConsole(terminal, softKeyboard, history, typist) -> { write(text or
// bytes), read(maximum) -> promise of bytes (none at the end of input),
// readKey() -> promise, close() }: close takes the console off the
// terminal, for the next run's.
export function openConsole(terminal, softKeyboard, history, typist) {
  const { Termios, Flags } = globalThis;
  const { master, slave: own } = globalThis.openpty();
  // The console hears the terminal's input through a gate of its own, and
  // not by the terminal's option to take none: setting any of its options
  // has the terminal restyle and draw itself whole, which takes WebKit
  // some 10 ms, each time an earlier stop is shown.
  master.activate(
    new Proxy(terminal, {
      get(target, key) {
        if (key === "onData" || key === "onBinary")
          return (listener) => target[key]((data) => typist.takesKeys() && listener(data));
        const value = Reflect.get(target, key);
        return typeof value === "function" ? value.bind(target) : value;
      },
    }),
  );
  // Only this run's: a run left behind may still write to its own console,
  // which no longer reaches the terminal, and the history would then wait
  // for bytes that never come.
  const counting = master.ldisc.onWriteToLower((bytes) => history.sending(bytes.length));
  // Cleared in its turn: the terminal may not yet have taken all that the
  // last run wrote, and would draw it after a reset made now.
  terminal.write("\x1bc");
  softKeyboard.clear();
  // The line discipline says a line is ready, or, for Ctrl-D on an empty
  // line, that input ended: then nothing is there to read.
  let waiting = null;
  let endsOfInput = 0;
  const somethingToRead = () => new Promise((resolve) => (waiting = resolve));
  own.onReadable(() => {
    if (!own.readable) endsOfInput++;
    if (waiting) waiting();
  });
  // Typed as from the keyboard: the line discipline echoes it, and the
  // console shows it where a learner's typing would be.
  const type = async (text) => {
    master.ldisc.writeFromLower(text);
    if (!own.readable) await somethingToRead();
  };
  const decoder = new TextDecoder();
  let partLine = "";

  return {
    write: (text) => own.write(typeof text === "string" ? text : Array.from(text)),
    async read(maximum) {
      for (;;) {
        if (own.readable) {
          const bytes = Uint8Array.from(own.read(maximum));
          const lines = (partLine + decoder.decode(bytes, { stream: true })).split("\n");
          partLine = lines.pop();
          for (const line of lines) typist.read(line);
          return bytes;
        }
        if (endsOfInput > 0) {
          endsOfInput--;
          return new Uint8Array(0);
        }
        const line = typist.line();
        if (line !== undefined) await type(line + "\r");
        else await somethingToRead();
      }
    },
    // One key, unechoed: the terminal reads single keys while the pause waits.
    async readKey() {
      const saved = own.ioctl("TCGETS");
      const keys = saved.lflag & ~(Flags.ICANON | Flags.ECHO | Flags.ISIG | Flags.IEXTEN);
      own.ioctl("TCSETS", new Termios(saved.iflag, saved.oflag, saved.cflag, keys, saved.cc));
      try {
        while (!own.readable) await (typist.key() ? type(" ") : somethingToRead());
        own.read();
      } finally {
        own.ioctl("TCSETS", saved);
      }
    },
    close() {
      master.dispose();
      counting.dispose();
    },
  };
}
