// The dialogue's cases for the page's tests. They come from
// dialogue_cases.json, the same table that every other dialogue test and
// the README read. Each case has its name, the text typed, the quotient's
// renderings and the comparison's line.
import { readFileSync } from "node:fs";

export const CASES = JSON.parse(readFileSync(new URL("dialogue_cases.json", import.meta.url), "utf8"));

// The cases with these NAMES, in this order.
export function casesNamed(names) {
  return names.map((name) => {
    const found = CASES.find((entry) => entry.name === name);
    if (!found) throw new Error(`no dialogue case named ${JSON.stringify(name)}`);
    return found;
  });
}

// A case's lines, in the order they are typed.
export const linesOf = ({ typed }) => typed.split("\n").slice(0, -1);
