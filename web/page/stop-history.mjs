// The stops that a run has reached, kept so that any of them can be shown
// again. Each stop is recorded when the program first reaches it. A stop
// keeps three things: its state, read from the program there
// (stop-state.mjs); what a screen reader said of it; and how many bytes
// the console had sent to the terminal by then. To show the stop's
// console again, the terminal is reset and given that many of its own
// bytes again from the start. Nothing about a stop is computed later: the
// state is the one read at the stop, and the console is made of the exact
// bytes the terminal received.
//
// The console's line discipline sends its bytes toward the terminal at
// once, as the program writes and as keys echo. The terminal receives
// them a part at a time, each part after it has read the one before. So a
// stop records the count of bytes sent, while the bytes given again are
// the ones the terminal received.
//
// The last stop is the live one: the program waits there. While an
// earlier stop is shown, the console takes no keys (program-run.mjs).
//
// The terminal's display lags behind what was sent. A part waits until
// the terminal has read the part before, and the terminal reads each part
// in a task of its own. So a live stop is drawn only once the terminal
// has received everything the console sent (afterTaken). A stop shown
// again is drawn once the terminal has processed what it was given again.
//
// SHOW(stop, before) draws a stop's views. BUSY(flag) reports whether a
// stop that was asked to be shown again is still on its way.
export function stopHistory(terminal, show, busy) {
  const write = terminal.write.bind(terminal);
  // GIVEN holds everything the terminal received in this run, in order,
  // and GIVENCOUNT its length in bytes. SENT counts the bytes that the
  // console has sent toward the terminal.
  let given = [];
  let givenCount = 0;
  let sent = 0;
  // Callbacks waiting until the terminal has received UNTIL bytes and
  // then processed them.
  let waiting = [];
  let stops = [];
  let shown = -1;
  // Counts the shows and the runs. A stop shown again is drawn only if no
  // other show or run started before the terminal processed its console.
  let generation = 0;
  // Calls CALLBACK once the terminal has processed what it received so far.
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
  // The first COUNT bytes the terminal received, or all of them.
  const bytes = (count = Infinity) => {
    const all = new Uint8Array(givenCount);
    let at = 0;
    for (const part of given) {
      all.set(part, at);
      at += part.length;
    }
    return all.subarray(0, Math.min(count, all.length));
  };
  // Calls CALLBACK once the terminal has processed all that the console
  // sent it.
  const afterTaken = (callback) => {
    if (givenCount >= sent) afterGiven(callback);
    else waiting.push({ until: sent, callback });
  };

  return {
    // Starts a new run: no stop reached yet, and nothing on its way.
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
    // Counts COUNT more bytes sent toward the terminal.
    sending(count) {
      sent += count;
    },
    afterTaken,
    // Records the stop just reached, with its STATE and SAID, and makes
    // it the stop shown. The caller draws it once the terminal has
    // processed what came before it, or passes it on the way to a later
    // stop.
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
    // Shows stop INDEX as it was. The last stop is shown as it is now: the
    // terminal gets all the bytes it has received, and the views are drawn
    // once it has also processed what the console has still to send it.
    show(index) {
      if (index < 0 || index >= stops.length) return;
      shown = index;
      const stop = stops[index];
      const last = index === stops.length - 1;
      const showing = ++generation;
      busy(true);
      // The reset is queued after whatever the terminal has yet to process.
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
