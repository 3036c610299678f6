// A run's console: a pseudo-terminal of its own on the page's terminal.
// The pseudo-terminal is xterm-pty's. Its line discipline echoes and
// edits a line and hands it over on Enter, as a Linux terminal does. The
// program writes to it and reads from it (console-wasi.mjs), and the
// pause reads a key from it.
//
// Each run gets a new console, for two reasons. Nothing typed after the
// last run ended (say, the rest of a word typed at its pause) reaches the
// next run. And a run left behind (because a new run started while it
// waited) never reads again.
//
// TYPIST lets the run type for the learner and watch what is read:
// - TYPIST.line() may return a line to type when the program waits for
//   one;
// - TYPIST.key() returns true to press a key at the pause;
// - TYPIST.read(line) receives each whole line that the program reads;
// - TYPIST.takesKeys() says whether what the terminal sends (keys, a
//   paste, an on-screen keyboard's edits) reaches the console now.
// HISTORY (stop-history.mjs) counts the bytes that the console sends to
// the terminal.
//
// openConsole(terminal, softKeyboard, history, typist) returns
// { write(text or bytes), read(maximum) -> promise of bytes, readKey() ->
// promise, close() }. An empty result from read() means the end of input.
// close() detaches the console from the terminal, so that the next run's
// console can attach.
export function openConsole(terminal, softKeyboard, history, typist) {
  const { Termios, Flags } = globalThis;
  const { master, slave: own } = globalThis.openpty();
  // The console filters the terminal's input itself (through
  // TYPIST.takesKeys()) rather than through the terminal's option to
  // disable input. Setting any terminal option makes xterm.js restyle and
  // redraw the whole terminal. In WebKit that takes about 10 ms, and it
  // would happen each time an earlier stop is shown.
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
  // Count only this run's bytes. A run left behind may still write to its
  // own console, whose bytes no longer reach the terminal. If the history
  // counted them, it would wait for bytes that never come.
  const counting = master.ldisc.onWriteToLower((bytes) => history.sending(bytes.length));
  // The reset is written as the escape sequence ESC c, so that it takes
  // effect after everything already queued. The terminal may not yet have
  // processed all that the last run wrote. An immediate reset would come
  // before that output, and the terminal would then draw it.
  terminal.write("\x1bc");
  softKeyboard.clear();
  // The line discipline signals that a line is ready, or, after Ctrl-D on
  // an empty line, that input ended. In the second case nothing is
  // readable, and endsOfInput counts the end.
  let waiting = null;
  let endsOfInput = 0;
  const somethingToRead = () => new Promise((resolve) => (waiting = resolve));
  own.onReadable(() => {
    if (!own.readable) endsOfInput++;
    if (waiting) waiting();
  });
  // Types TEXT as if from the keyboard. The line discipline echoes it, so
  // the console shows it where the learner's typing would appear.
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
    // Reads one key without echo. While the pause waits, the terminal is
    // switched out of canonical mode, so that it hands over single keys.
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
