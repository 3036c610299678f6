// The README's session, as a terminal shows it: the lines of the block
// after the marker <!-- test: session -->, each tab as the blanks that
// reach the next tab stop. session_test holds that block to the native
// program, so the page's tests and its benchmark take the dialogue's texts
// from it.
import { readFileSync } from "node:fs";

const MARKER = "<!-- test: session -->";
const TAB_STOP = 8;

function expandTabs(line) {
  let shown = "";
  for (const character of line) {
    shown += character === "\t" ? " ".repeat(TAB_STOP - (shown.length % TAB_STOP)) : character;
  }
  return shown;
}

export function readmeSession(readme) {
  const lines = readFileSync(readme, "utf8").split("\n");
  const markers = lines.flatMap((line, at) => (line === MARKER ? [at] : []));
  if (markers.length !== 1) throw new Error(`${readme} has ${markers.length} lines ${MARKER}, not one`);
  const start = markers[0] + 2;
  const end = lines.indexOf("```", start);
  if (!lines[start - 1].startsWith("```") || end < 0)
    throw new Error(`${readme}: no fenced block after ${MARKER}`);
  return lines.slice(start, end).map(expandTabs);
}

// The dialogue's texts, as that session shows them: the title, the four
// prompts, the entries typed at them, and the pause.
export function dialogue(session) {
  const prompted = session.filter((line) => line.includes(" : "));
  return {
    title: session.find((line) => line.trim()).trim(),
    prompts: prompted.map((line) => line.slice(0, line.indexOf(" : ") + 3)),
    entries: prompted.map((line) => line.slice(line.indexOf(" : ") + 3)),
    pause: session.at(-1),
  };
}
