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
// earlier one is shown, the console takes no keys (program-run.mjs).
//
// What the terminal shows lags what was sent: a part waits until the
// terminal has read the one before, and the terminal reads each in a task
// of its own. So a live stop is drawn only once the terminal has taken all
// that the console sent it (afterTaken), and a stop shown again once the
// terminal has taken what it was given again. SHOW(stop, before) draws a
// stop's views; BUSY(flag) says whether a stop asked to be shown again is
// still on its way.
export function stopHistory(terminal, show, busy) {
  const write = terminal.write.bind(terminal);
  // Everything the terminal was given in this run, in order, and its
  // length; how many bytes the console has sent toward it.
  let given = [];
  let givenCount = 0;
  let sent = 0;
  // What waits for the terminal to be given UNTIL bytes, then to take them.
  let waiting = [];
  let stops = [];
  let shown = -1;
  // Counts the shows and the runs: a stop shown again is drawn only if
  // nothing came after it by the time the terminal has taken its console.
  let generation = 0;
  // CALLBACK once the terminal has taken what it was given so far.
  const afterGiven = (callback) => write("", callback);
  terminal.write = (data, callback) => {
    const part = typeof data === "string" ? new TextEncoder().encode(data) : Uint8Array.from(data);
    if (part.length) given.push(part);
    givenCount += part.length;
    write(data, callback);
    const ready = waiting.filter(({ until }) => until <= givenCount);
    waiting = waiting.filter(({ until }) => until > givenCount);
    for (const { callback: then } of ready) afterGiven(then);
  };
  // The first COUNT bytes the terminal was given, or all of them.
  const bytes = (count = Infinity) => {
    const all = new Uint8Array(givenCount);
    let at = 0;
    for (const part of given) {
      all.set(part, at);
      at += part.length;
    }
    return all.subarray(0, Math.min(count, all.length));
  };
  // CALLBACK once the terminal has taken all that the console sent it.
  const afterTaken = (callback) => {
    if (givenCount >= sent) afterGiven(callback);
    else waiting.push({ until: sent, callback });
  };

  return {
    // A new run: nothing reached yet, nor on its way.
    clear() {
      given = [];
      givenCount = 0;
      sent = 0;
      waiting = [];
      stops = [];
      shown = -1;
      generation++;
      busy(false);
    },
    // COUNT more bytes sent toward the terminal.
    sending(count) {
      sent += count;
    },
    afterTaken,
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
    // Shows stop INDEX as it was; the last, as it is now, with what the
    // console has yet to give the terminal.
    show(index) {
      if (index < 0 || index >= stops.length) return;
      shown = index;
      const stop = stops[index];
      const last = index === stops.length - 1;
      const showing = ++generation;
      busy(true);
      // A reset in the terminal's own turn, after whatever it has yet to take.
      write("\x1bc");
      write(last ? bytes() : bytes(stop.sent));
      const drawn = () => {
        if (showing !== generation) return;
        show(stop, stops[index - 1]);
        busy(false);
      };
      if (last) afterTaken(drawn);
      else afterGiven(drawn);
    },
  };
}
