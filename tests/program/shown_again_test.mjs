// Tests the page's stops shown again, in one engine. The page steps the
// program. Each stop that it shows again must look as it did when first
// shown, console included. The oracle for a stop shown again is the
// page's own first showing of it. A stop is shown again in three ways:
// - "Indietro" from the stop just reached, then "Passo" back to it,
//   without the program taking a step;
// - the slider, once the program has ended, from the last stop to the
//   first;
// - a new page opened at a link taken at a stop, with the same address.
// The stops first shown, with a step back at each in the cases that take
// one, must still be gdb's steps (gdb_steps.py, on a native build of the same files by the same
// compiler), as step_test.mjs checks them. Going back must not change the
// steps that come after.
//
//   node shown_again_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--moved] [--oracle-cache DIR]
//
// With --moved (a page built from a main.cpp whose lines moved), only the
// README's case runs. With --oracle-cache, gdb's answers are kept in DIR
// (gdb_steps.py --cache) for the other step tests and the other engines.
import assert from "node:assert/strict";
import { test } from "node:test";
import { DESKTOP } from "./browsers/launch.mjs";
import { pageArguments, pageHarness, slideTo } from "./page_harness.mjs";
import { linesOf } from "./dialogue_cases.mjs";
import {
  ORACLE_OPTIONS,
  arrowLinks,
  casesOracle,
  checkStepped,
  geometry,
  programLines,
  state,
  stepDriver,
  steppedCases,
} from "./page_stops.mjs";

const values = pageArguments({ ...ORACLE_OPTIONS, moved: { type: "boolean", default: false } });
const harness = pageHarness(values);
const { open, waitFor } = harness;
const { stepThrough, drawnConsole, addressAt } = stepDriver(harness);
const CASES = steppedCases(values.moved);
const oracle = casesOracle(values, CASES);
const lines = programLines(values);

// What a stop shown again must show as it did when first reached.
const asShown = ({ marks, strip, said, objects, calls, returned, picture }) => ({
  marks,
  strip,
  said,
  objects,
  calls,
  returned,
  picture,
});

// Waits until the page says STOP's words again and has finished showing
// it. Checks that it shows STOP as first shown, console included, and
// returns what it shows, for further checks.
async function shownAgain(page, stop, where) {
  await waitFor(
    page,
    (said) =>
      document.getElementById("step-said").textContent === said &&
      document.getElementById("run").getAttribute("aria-busy") !== "true",
    stop.said,
    `${where}: the stop shown again`,
  );
  const shown = { ...(await state(page)), console: await drawnConsole(page) };
  assert.deepEqual(asShown(shown), asShown(stop), `${where}: the stop as it was`);
  assert.equal(shown.console, stop.console, `${where}: the console as it was`);
  if (stop.arrows)
    assert.deepEqual(arrowLinks(await geometry(page)), stop.arrows, `${where}: the arrows as they were`);
  return shown;
}

// At stop AT, just reached and recorded as STOPS[AT]: "Indietro" must
// show stop AT - 1 as it was. "Passo" must then come back to AT, as it
// was, without the program taking a step.
async function backAndForth(page, stops, at) {
  await page.click("#back");
  await shownAgain(page, stops[at - 1], `"Indietro" at stop ${at}`);
  await page.click("#step");
  await shownAgain(page, stops[at], `"Passo" after "Indietro" at stop ${at}`);
}

// ADDRESS, the page's address at stop AT, must open a new page at that
// stop, as first shown, console included, and with that address.
async function linkOpensAt(stops, at, address) {
  const where = `the link taken at stop ${at}`;
  const page = await open({ desktop: DESKTOP, fragment: new URL(address).hash });
  const shown = await shownAgain(page, stops[at], where);
  assert.equal(shown.label, `passo ${at} di ${at}`, `${where}: the stops reached`);
  assert.equal(await addressAt(page, at), address, `${where}: the address`);
}

for (const [index, entry] of CASES.entries()) {
  // The README's case goes back by the slider once the program has ended.
  // The other cases go back by "Indietro" and "Passo" at each stop.
  const slider = index === 0;
  test(`${entry.name}: each stop shown again (${slider ? "by the slider, from the last to the first" : 'by "Indietro" and "Passo" at each'}, and by a link taken there) is as it was first shown, console and all`, async () => {
    const page = await open({ desktop: DESKTOP });
    const stepped = await stepThrough(page, linesOf(entry), {
      keepConsole: true,
      atStop: slider ? null : (stops, at) => at > 0 && backAndForth(page, stops, at),
    });
    const { stops, reads } = stepped;
    checkStepped(stepped, oracle[index], lines);
    // Links are taken at the first stop, the stop after each read and the
    // last stop. In the README's case, also at every tenth stop.
    const linked = new Set([0, ...reads.map((read) => read.after + 1), stops.length - 1]);
    if (slider) {
      for (let at = 0; at < stops.length; at += 10) linked.add(at);
      // Once the program has ended, the slider must show each stop as it
      // was, from the last to the first.
      for (let at = stops.length - 1; at >= 0; at--) {
        await slideTo(page, at);
        const shown = await shownAgain(page, stops[at], `the slider at ${at}`);
        assert.equal(shown.label, `passo ${at} di ${stops.length - 1}`, `the slider's label at ${at}`);
      }
    }
    const addresses = new Map();
    for (const at of [...linked].filter((at) => at < stops.length).sort((a, b) => a - b)) {
      await slideTo(page, at);
      addresses.set(at, await addressAt(page, at));
    }
    for (const [at, address] of addresses) await linkOpensAt(stops, at, address);
  });
}
