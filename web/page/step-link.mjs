// The link to a stop of a run taken a step at a time: the page's address
// with a fragment that names the stop and every line typed in the run so
// far, as "#passo=23&voce=10&voce=4". Opening it, the page runs the
// program again from its start, types those lines as it asks for them,
// and stops at that stop: what the page then shows comes from the program.
//
// A fragment is followed only if it is one the page would write, to the
// character: anything else (another syntax, another escaping of the same
// lines, a stop that is not a plain number, a line with a line break or a
// control character in it, more than MOST_LINK_CHARACTERS) is refused
// whole, and the page says so in words of its own.
export const MOST_LINK_CHARACTERS = 2000;

const LINK_STOP = "passo";
const LINK_ENTRY = "voce";
// Line breaks and the other control characters: a line typed ends at the
// first, and the others edit it or send a signal, so none is part of one.
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;
// The most stops a link names, far past any run of the program's.
const MOST_STOP = 999999;

// The fragment for STOP with ENTRIES typed, or null where the page could
// not follow it.
export function linkFragment(stop, entries) {
  if (stop > MOST_STOP || entries.some((entry) => CONTROL_CHARACTER.test(entry))) return null;
  const fragment = [
    `${LINK_STOP}=${stop}`,
    ...entries.map((entry) => `${LINK_ENTRY}=${encodeURIComponent(entry)}`),
  ].join("&");
  return fragment.length + 1 > MOST_LINK_CHARACTERS ? null : "#" + fragment;
}

// The stop and the entries a fragment (location.hash) names, or null: it
// is read, then written again, and followed only if it comes out the same.
export function followedLink(hash) {
  if (hash.length > MOST_LINK_CHARACTERS) return null;
  const [stop, ...rest] = hash.slice(1).split("&");
  const number = stop.match(new RegExp(`^${LINK_STOP}=([0-9]+)$`));
  if (!number || rest.some((part) => !part.startsWith(LINK_ENTRY + "="))) return null;
  let entries;
  try {
    entries = rest.map((part) => decodeURIComponent(part.slice(LINK_ENTRY.length + 1)));
  } catch {
    return null;
  }
  const link = { stop: Number(number[1]), entries };
  return linkFragment(link.stop, link.entries) === hash ? link : null;
}
