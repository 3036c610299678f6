// Reads the README's session as a terminal shows it: the lines of the
// block after the marker <!-- test: session -->, with each tab expanded to
// the next tab stop. session_test checks that block against the native
// program, so the page's tests and its benchmark take the dialogue's texts
// from it. markedBlock reads a marked block by the rules that
// tools/doc_blocks.py states in its header.
import { readFileSync } from "node:fs";

const MARKER = "test: session";
const FENCE = "```";
const TAB_STOP = 8;

function expandTabs(line) {
  let shown = "";
  for (const character of line) {
    shown += character === "\t" ? " ".repeat(TAB_STOP - (shown.length % TAB_STOP)) : character;
  }
  return shown;
}

// The lines of the block that MARKER marks in the file at PATH.
export function markedBlock(path, marker) {
  const markerLine = `<!-- ${marker} -->`;
  const lines = readFileSync(path, "utf8").split("\n");
  const marked = lines.flatMap((line, at) => (line === markerLine ? [at] : []));
  if (marked.length !== 1) throw new Error(`${path} has ${marked.length} lines ${markerLine}, not one`);
  const opening = marked[0] + 1;
  if (!(lines[opening] ?? "").startsWith(FENCE))
    throw new Error(`${path}: ${markerLine} is not followed by a fenced block`);
  const closing = lines.findIndex((line, at) => at > opening && line.startsWith(FENCE));
  if (closing < 0) throw new Error(`${path}: the block after ${markerLine} has no closing fence`);
  if (lines[closing] !== FENCE)
    throw new Error(
      `${path}: the block after ${markerLine} closes with ${JSON.stringify(lines[closing])}, not ${FENCE} alone`,
    );
  return lines.slice(opening + 1, closing);
}

export function readmeSession(readme) {
  return markedBlock(readme, MARKER).map(expandTabs);
}

// The dialogue's texts, as that session shows them: the title, the four
// prompts, the quotient's line up to its value, and the pause. The entries
// typed at the prompts are the case "the README's session" in
// dialogue_cases.mjs. readme_cases_test checks that case against this
// block.
export function dialogue(session) {
  const prompted = session.filter((line) => line.includes(" : "));
  const quotientLine = session[session.indexOf(prompted[1]) + 1];
  return {
    title: session.find((line) => line.trim()).trim(),
    prompts: prompted.map((line) => line.slice(0, line.indexOf(" : ") + 3)),
    quotient: quotientLine.slice(0, quotientLine.indexOf("-> ") + 3),
    pause: session.at(-1),
  };
}
