// The link to a stop of a run taken a step at a time. The link is the
// page's address with a fragment such as
// "#passo=23&esci=8&punto=numero.h:44&voce=10&voce=4". The fields come in
// this order:
// - passo: the number of the stop;
// - esci: each earlier stop from which "Esci" went on;
// - punto: each breakpoint set, as FILE:LINE;
// - voce: each line typed in the run so far.
// When the page opens such a link, it sets those breakpoints and runs the
// program again from its start. It types each line when the program asks
// for one, goes on from each "esci" stop as "Esci" does, and stops at the
// "passo" stop. So everything the page then shows comes from the program.
//
// The page follows a fragment only if it is exactly one the page would
// write, character for character. It refuses anything else whole, and
// says so in its own words. Examples of refused fragments: another syntax,
// another escaping of the same lines, a stop that is not a plain number,
// "esci" stops out of order or not before the stop, a line that contains a
// line break or a control character, and a fragment longer than
// MOST_LINK_CHARACTERS. breakpoints.mjs decides which files and lines a
// breakpoint may name.
export const MOST_LINK_CHARACTERS = 2000;

const LINK_STOP = "passo";
const LINK_FINISH = "esci";
const LINK_BREAKPOINT = "punto";
const LINK_ENTRY = "voce";
// Line breaks and the other control characters. A typed line ends at a
// line break, and the other control characters edit the line or send a
// signal. So no typed line can contain one.
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;
// The highest stop number a link may name. It is far beyond the number of
// stops in any run of the program.
const MOST_STOP = 999999;
const NUMBER = /^(0|[1-9][0-9]*)$/;

// Returns the fragment for STOP, with "Esci" taken from each stop in
// FINISHES, BREAKPOINTS ({ file: its name, line }) set and ENTRIES typed.
// Returns null if the page could not follow that fragment.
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

// Returns what the fragment HASH (location.hash) names, as { stop,
// finishes, breakpoints, entries }, or null. The fragment is parsed and
// then written again with linkFragment(). It is accepted only if the two
// are equal.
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
