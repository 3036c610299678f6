// The stops a run has reached, each as the program held it when it was
// first reached, so that any of them can be shown again: its state, read
// from the program there (stop-state.mjs), what a screen reader heard,
// and how much of what the console sent the terminal it had sent by then,
// which is given to the terminal again from the start to show that stop's
// console. Nothing of a stop is computed afterwards: the program's state
// is the one read at the stop, and the console is made of the very bytes
// the terminal took.
//
// The console's line discipline sends the terminal its bytes at once, as
// the program writes and the keys echo, but the terminal takes them a part
// at a time, each once it has read the last: a stop counts what was sent,
// and the terminal's own bytes are the ones given again.
//
// The last stop is the live one: the program waits there. While an
// earlier one is shown, the terminal takes no keys.
export function stopHistory(terminal, show) {
  const write = terminal.write.bind(terminal);
  // Everything the terminal was given in this run, in order, and how many
  // bytes the console has sent it.
  let given = [];
  let sent = 0;
  let stops = [];
  let shown = -1;
  terminal.write = (data, callback) => {
    if (typeof data !== "string") given.push(Uint8Array.from(data));
    else if (data) given.push(new TextEncoder().encode(data));
    write(data, callback);
  };
  // The first COUNT bytes the terminal was given, or all of them.
  const bytes = (count = Infinity) => {
    const all = new Uint8Array(given.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of given) {
      all.set(part, at);
      at += part.length;
    }
    return all.subarray(0, Math.min(count, all.length));
  };

  return {
    // A new run: nothing reached yet.
    clear() {
      given = [];
      sent = 0;
      stops = [];
      shown = -1;
    },
    // COUNT more bytes sent toward the terminal.
    sending(count) {
      sent += count;
    },
    // The stop just reached, as STATE and SAID: to be shown once the
    // terminal has taken what came before it, or passed on the way to a
    // stop further on.
    record(state, said) {
      stops.push({ state, said, sent });
      shown = stops.length - 1;
    },
    get count() {
      return stops.length;
    },
    get shown() {
      return shown;
    },
    get live() {
      return shown === stops.length - 1;
    },
    // The first stop after INDEX whose state passes TEST, or -1.
    findAfter(index, test) {
      return stops.findIndex((stop, at) => at > index && test(stop.state));
    },
    // Shows stop INDEX as it was; the last, as it is now.
    show(index) {
      if (index < 0 || index >= stops.length) return;
      shown = index;
      const stop = stops[index];
      const last = index === stops.length - 1;
      // A reset in the terminal's own turn, after whatever it has yet to take.
      write("\x1bc");
      write(last ? bytes() : bytes(stop.sent));
      terminal.options.disableStdin = !last;
      show(stop, stops[index - 1]);
    },
  };
}
