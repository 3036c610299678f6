// Tests how the page opens a link to a stop, in one engine. The oracle is
// gdb_steps.py: gdb's "step" on a native build of the same files by the
// same compiler, with the link's entries.
//
// A link is the address's fragment (see step-link.mjs). A page opened at a
// link must run the program to the stop it names, typing the link's
// entries as the program asks for them. It must stop where gdb's "step"
// stops. An entry must reach the program as typed text; markup in it must
// never become part of the page. From the link's stop, the program goes on
// with the link's entries. "Copia il link" must copy the page's address.
// Another link typed over the address must open its own stop. A link that
// names no stop of the run must be refused in one line of the status, and
// the page must then start as usual. shown_again_test.mjs checks that a
// link opens its stop as it was first shown.
//
//   node link_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--oracle-cache DIR]
//
// How the page opens a link does not depend on the program, so this test
// does not run on the page of a moved main.cpp. With --oracle-cache, gdb's
// answers are kept in DIR (gdb_steps.py --cache) for the other step tests
// and engines.
import assert from "node:assert/strict";
import { test } from "node:test";
import { clipboard, pageArguments, pageHarness } from "./page_harness.mjs";
import { linesOf } from "./dialogue_cases.mjs";
import {
  MARKUP,
  ORACLE_OPTIONS,
  asMarks,
  casesOracle,
  programLines,
  state,
  stepDriver,
  steppedCases,
} from "./page_stops.mjs";

const values = pageArguments(ORACLE_OPTIONS);
const harness = pageHarness(values);
const { session, open, waitFor, waitForScreen, copiedSaid } = harness;
const { addressAt } = stepDriver(harness);
const CASES = steppedCases(false);
const oracle = casesOracle(values, CASES);
const { mainLines } = programLines(values);

const LINK_REFUSED = "Non è stato possibile seguire il link: il programma riparte dall'inizio.";
const entriesPart = (lines) => lines.map((line) => "&voce=" + encodeURIComponent(line)).join("");

test("a link that names no stop of the run is refused, in one line of the status, and the page starts as usual", async () => {
  const readme = linesOf(CASES[0]);
  for (const [why, fragment] of [
    ["a stop past the end", `#passo=${oracle[0].length}${entriesPart(readme)}`],
    ["a stop past the entries it gives", `#passo=${oracle[0].length - 1}${entriesPart(readme.slice(0, 1))}`],
    ["not a number", "#passo=ultimo"],
    ["a syntax the page does not write", "#step=3"],
    ["an entry with a line break", `#passo=3${entriesPart(["10\n4"])}`],
    ["longer than 2,000 characters", `#passo=3${entriesPart(["1".repeat(2000)])}`],
  ]) {
    const page = await open({ fragment });
    await waitFor(
      page,
      (refused) => document.getElementById("status").textContent === refused,
      LINK_REFUSED,
      `${why}: the link refused`,
    );
    // The page starts as usual: a free run at its first prompt, with the
    // keyboard on the terminal.
    const lines = await waitForScreen(
      page,
      (text) => text.endsWith(session.prompts[0].trimEnd()),
      `${why}: the first prompt`,
    );
    const first = session.lines.findIndex((line) => line.startsWith(session.prompts[0]));
    assert.deepEqual(
      lines,
      [...session.lines.slice(0, first), session.prompts[0].trimEnd()],
      `${why}: the console as it starts`,
    );
    const shown = await state(page);
    assert.equal(shown.focus, "terminal", `${why}: the terminal has the keyboard`);
    assert.equal(shown.said, "", `${why}: no step`);
    await waitFor(page, () => location.hash === "", null, `${why}: the address as it starts`);
  }
});

test("a link's entry is typed as text: markup in it reaches the program as a word, and never the page", async () => {
  const steps = oracle[CASES.length];
  const at = steps.length - 1;
  const markup = MARKUP;
  const page = await open({ fragment: `#passo=${at}${entriesPart([markup])}` });
  await waitFor(
    page,
    (said) => document.getElementById("step-said").textContent.startsWith(said),
    `Passo ${at}:`,
    "the link's stop",
  );
  const shown = await state(page);
  assert.deepEqual(shown.marks, asMarks(steps[at]), "gdb's last stop with that entry");
  await waitForScreen(
    page,
    (text) => text.split("\n").includes(session.prompts[0] + markup),
    "the console shows the entry as typed",
  );
  assert.deepEqual(
    await page.evaluate(() => [document.querySelectorAll("img").length, "fromLink" in window]),
    [0, false],
    "no markup of the link's in the page",
  );
});

test("a page opened at a link goes on with the link's entries without asking for them, Copia il link copies its address, and another link typed over it opens its own stop", async () => {
  const readme = linesOf(CASES[0]);
  const page = await open({ fragment: `#passo=1${entriesPart(readme)}` });
  await waitFor(page, () => !document.getElementById("step").disabled, null, "the link's stop");
  const address = await addressAt(page, 1);
  await page.click("#copy-link");
  await copiedSaid(page);
  assert.equal(await clipboard(page), address, "the link copied");
  await page.click("#continue");
  const lines = await waitForScreen(page, (text) => text.endsWith(session.pause.trimEnd()), "the pause");
  assert.deepEqual(lines, session.lines, "the README's session, typed by the page");
  await waitFor(page, () => location.hash === "", null, "a free run's address, naming no stop");
  // Gives the open page another link, as if typed over its address.
  const last = oracle[0].length - 1;
  await page.evaluate((fragment) => (location.hash = fragment), `#passo=${last}${entriesPart(readme)}`);
  const shown = await waitFor(
    page,
    (said) =>
      document.getElementById("step-said").textContent.startsWith(said) &&
      document.getElementById("step-said").textContent,
    `Passo ${last}:`,
    "the other link's stop",
  );
  assert.equal(
    shown,
    `Passo ${last}: main(); main.cpp, riga ${oracle[0][last]["main.cpp"]}: ${mainLines[oracle[0][last]["main.cpp"] - 1].trim()}`,
  );
});
