// The dialogue's cases, as the page's tests read them: the same table
// (dialogue_cases.json) as every other test of the dialogue, and the
// README's. Each case: its name, the text typed, the quotient's renderings
// and the comparison's line.
import { readFileSync } from "node:fs";

export const CASES = JSON.parse(readFileSync(new URL("dialogue_cases.json", import.meta.url), "utf8"));

// The cases of these names, in this order.
export function casesNamed(names) {
  return names.map((name) => {
    const found = CASES.find((entry) => entry.name === name);
    if (!found) throw new Error(`no dialogue case named ${JSON.stringify(name)}`);
    return found;
  });
}

// A case's lines, as typed one after the other.
export const linesOf = ({ typed }) => typed.split("\n").slice(0, -1);
