// The link to a stop of a run taken a step at a time: the page's address
// with a fragment that names the stop, each stop that "Esci" went on from
// before it, each breakpoint set, and every line typed in the run so far,
// as "#passo=23&esci=8&punto=numero.h:44&voce=10&voce=4", in that order.
// Opening it, the page sets those breakpoints, runs the program again from
// its start, types those lines as it asks for them, goes on from each of
// those stops as "Esci" does, and stops at that stop: what the page then
// shows comes from the program.
//
// A fragment is followed only if it is one the page would write, to the
// character: anything else (another syntax, another escaping of the same
// lines, a stop that is not a plain number, the stops of "Esci" out of
// order or past the stop, a line with a line break or a control character
// in it, more than MOST_LINK_CHARACTERS) is refused whole, and the page
// says so in words of its own. Which files and lines a breakpoint may
// name is the page's to say (breakpoints.mjs).
export const MOST_LINK_CHARACTERS = 2000;

const LINK_STOP = "passo";
const LINK_FINISH = "esci";
const LINK_BREAKPOINT = "punto";
const LINK_ENTRY = "voce";
// Line breaks and the other control characters: a line typed ends at the
// first, and the others edit it or send a signal, so none is part of one.
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;
// The most stops a link names, far past any run of the program's.
const MOST_STOP = 999999;
const NUMBER = /^(0|[1-9][0-9]*)$/;

// The fragment for STOP, after "Esci" from each stop of FINISHES, with
// BREAKPOINTS ({ file (its name), line }) set and ENTRIES typed, or null
// where the page could not follow it.
export function linkFragment({ stop, finishes = [], breakpoints = [], entries }) {
  if (stop > MOST_STOP || entries.some((entry) => CONTROL_CHARACTER.test(entry))) return null;
  const fragment = [
    `${LINK_STOP}=${stop}`,
    ...finishes.map((from) => `${LINK_FINISH}=${from}`),
    ...breakpoints.map(({ file, line }) => `${LINK_BREAKPOINT}=${encodeURIComponent(file)}:${line}`),
    ...entries.map((entry) => `${LINK_ENTRY}=${encodeURIComponent(entry)}`),
  ].join("&");
  return fragment.length + 1 > MOST_LINK_CHARACTERS ? null : "#" + fragment;
}

// What a fragment (location.hash) names, { stop, finishes, breakpoints,
// entries }, or null: it is read, then written again, and followed only if
// it comes out the same.
export function followedLink(hash) {
  if (hash.length > MOST_LINK_CHARACTERS || !hash.startsWith("#")) return null;
  const fields = hash
    .slice(1)
    .split("&")
    .map((part) => {
      const at = part.indexOf("=");
      return at < 0 ? [part, null] : [part.slice(0, at), part.slice(at + 1)];
    });
  const named = (name) => fields.filter(([field]) => field === name).map(([, value]) => value);
  const [stop] = named(LINK_STOP);
  if (stop === undefined || !NUMBER.test(stop)) return null;
  const finishes = named(LINK_FINISH);
  if (!finishes.every((from) => NUMBER.test(from))) return null;
  let link;
  try {
    link = {
      stop: Number(stop),
      finishes: finishes.map(Number),
      breakpoints: named(LINK_BREAKPOINT).map((value) => {
        const at = value.lastIndexOf(":");
        const line = value.slice(at + 1);
        if (at < 0 || !NUMBER.test(line)) throw new URIError("not a breakpoint");
        return { file: decodeURIComponent(value.slice(0, at)), line: Number(line) };
      }),
      entries: named(LINK_ENTRY).map((value) => decodeURIComponent(value)),
    };
  } catch {
    return null;
  }
  const inOrder = link.finishes.every(
    (from, index) => from < link.stop && (index === 0 || from > link.finishes[index - 1]),
  );
  return inOrder && linkFragment(link) === hash ? link : null;
}
