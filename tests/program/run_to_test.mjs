// Tests running to a chosen line against gdb's steps, in one engine. The
// oracle is gdb_steps.py: gdb's "step" on a native build of the same files
// by the same compiler.
//
// The page steps the program. A line chosen in a code view (by a click, a
// tap, or the arrow keys and Enter) must run the program on to gdb's next
// stop at that line, in that file, in the innermost call. An earlier stop
// at the same line number of the other file must not count. The stop
// reached must have gdb's lines, objects and calls. From a stop shown
// again, the page must show the next stop already reached at that line.
// Inside a member, a click on main's line that called the member must run
// on to main's next stop at that line, not the member's. A line where the
// program never stops must run the program to its end, and the page must
// say so.
//
//   node run_to_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--moved] [--oracle-cache DIR]
//
// With --moved (a page built from a main.cpp whose lines moved), only the
// README's case runs. With --oracle-cache, gdb's answers are kept in DIR
// (gdb_steps.py --cache) for the other step tests and the other engines.
import assert from "node:assert/strict";
import { test } from "node:test";
import { DESKTOP, PHONE } from "./browsers/launch.mjs";
import { ENDED, pageArguments, pageHarness } from "./page_harness.mjs";
import { linesOf } from "./dialogue_cases.mjs";
import {
  ORACLE_OPTIONS,
  PAUSE_KEY,
  asMarks,
  casesOracle,
  checkCalls,
  checkObjects,
  programLines,
  state,
  stepDriver,
  steppedCases,
  stopNumber,
} from "./page_stops.mjs";

const values = pageArguments({ ...ORACLE_OPTIONS, moved: { type: "boolean", default: false } });
const harness = pageHarness(values);
const { session, open, waitFor, screen } = harness;
const { startStepping } = stepDriver(harness);
const CASES = steppedCases(values.moved);
const oracle = casesOracle(values, CASES);
const { mainLines } = programLines(values);

// The innermost place of a gdb stop: its numero.h line if a member runs,
// else its main.cpp line.
const innermostPlace = (stop) =>
  stop["numero.h"]
    ? { file: "numero.h", line: stop["numero.h"] }
    : { file: "main.cpp", line: stop["main.cpp"] };
const samePlace = (a, b) => a.file === b.file && a.line === b.line;
// The index of the first of gdb's STOPS after FROM at PLACE, or -1.
const firstAt = (stops, from, place) =>
  stops.findIndex((stop, at) => at > from && samePlace(innermostPlace(stop), place));
const lineOf = ({ file, line }) => `pre[data-file="${file}"] .line:nth-of-type(${line})`;
// Clicks the line at PLACE, or taps it with TAP. It first scrolls the line
// into view, as a learner would.
async function clickLine(page, place, { tap = false } = {}) {
  await page.evaluate(
    (line) => document.querySelector(line).scrollIntoView({ block: "center" }),
    lineOf(place),
  );
  await (tap ? page.tap(lineOf(place)) : page.click(lineOf(place)));
}

// Lets PAGE run on from the stop whose #step-said text is SAID until it
// stops again or ends. It types the next line of TO_TYPE at each read and a
// key at the pause. It answers each prompt once, because the program may
// read again before it stops.
async function runOn(page, toType, said) {
  let answered = null;
  // The terminal's rows at the last look, kept only to detect a change.
  let seen = null;
  for (;;) {
    // Waits until the program stops or ends, or until the terminal has the
    // keyboard and shows something new.
    const woke = await waitFor(
      page,
      ({ said, seen }) => {
        if (document.getElementById("status").textContent) return true;
        if (
          !document.getElementById("step").disabled &&
          document.getElementById("step-said").textContent !== said
        )
          return true;
        if (!document.activeElement?.classList.contains("xterm-helper-textarea")) return false;
        const rows = document.querySelector(".xterm-rows").textContent;
        return rows !== seen && { rows };
      },
      { said, seen },
      `after "${said}", a stop, the end or a prompt`,
    );
    if (woke.rows !== undefined) seen = woke.rows;
    const shown = await state(page);
    if (shown.ended || (shown.stepEnabled && shown.said !== said)) return shown;
    if (shown.focus === "terminal") {
      const text = (await screen(page)).join("\n");
      const atPause = text.endsWith(session.pause.trimEnd());
      // The terminal may keep the keyboard for a while after a read. It may
      // also show a prompt that a failed stream passes without reading. So
      // each entry is typed at most once.
      if (text !== answered && (atPause || (text.endsWith(":") && toType.length))) {
        answered = text;
        if (atPause) await page.press(PAUSE_KEY);
        else {
          await page.type(toType.shift());
          await page.press("Enter");
        }
      }
    }
  }
}

for (const [index, entry] of CASES.entries())
  test(`${entry.name}: a line chosen in the code, by a click, a tap or the keyboard, runs on to gdb's next stop where the program is at that line, and one it never stops at, to the end`, async () => {
    const stops = oracle[index];
    const toType = linesOf(entry);
    const page = await open({ desktop: DESKTOP });
    await startStepping(page);
    let shown = await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
    shown = await state(page);
    const reached = (expected, where) => {
      assert.equal(stopNumber(shown.said), expected, `${where}: the stop reached`);
      assert.deepEqual(shown.marks, asMarks(stops[expected]), `${where}: its lines`);
      checkObjects(shown.objects, stops, expected, where);
      checkCalls(shown, stops[expected], where);
    };
    let at = 0;
    // Clicks run on, each to the line of the stop STRIDE steps on. The
    // first stop at that line may come sooner.
    const STRIDE = 6;
    while (at + STRIDE < stops.length) {
      const place = innermostPlace(stops[at + STRIDE]);
      const expected = firstAt(stops, at, place);
      await clickLine(page, place);
      shown = await runOn(page, toType, shown.said);
      reached(expected, `from stop ${at} to ${place.file}, riga ${place.line}`);
      at = expected;
    }
    // Goes back two stops, to stops that were never drawn. Then it clicks
    // the line of the stop it came back from, and expects the next stop
    // there, shown again.
    for (let back = 1; back <= 2; back++) {
      await page.click("#back");
      shown = await waitFor(
        page,
        (number) => document.getElementById("step-said").textContent.startsWith(`Passo ${number}:`),
        at - back,
        `"Indietro" to stop ${at - back}`,
      );
      shown = await state(page);
      reached(at - back, `"Indietro" to stop ${at - back}`);
    }
    const place = innermostPlace(stops[at]);
    await clickLine(page, place);
    shown = await waitFor(
      page,
      (number) => document.getElementById("step-said").textContent.startsWith(`Passo ${number}:`),
      firstAt(stops, at - 2, place),
      "the stop shown again",
    );
    shown = await state(page);
    reached(firstAt(stops, at - 2, place), `from stop ${at - 2}, shown again, to ${place.line}`);
    // With the keyboard, on main.cpp's view: ArrowDown from the running
    // line to main's next stopping line, then Enter.
    const live = stopNumber(shown.said);
    const next = stops.findIndex(
      (stop, index) => index > live && !stop["numero.h"] && stop["main.cpp"] > stops[live]["main.cpp"],
    );
    await page.evaluate(() => document.querySelector('pre[data-file="main.cpp"]').focus());
    // The first ArrowDown reaches the running line. The test goes one line
    // too far, then back.
    const down = stops[next]["main.cpp"] - stops[live]["main.cpp"];
    for (let press = 0; press <= down + 1; press++) await page.press("ArrowDown");
    await page.press("ArrowUp");
    await page.press("Enter");
    const expected = firstAt(stops, live, innermostPlace(stops[next]));
    shown = await runOn(page, toType, shown.said);
    reached(expected, `with the keyboard, from stop ${live} to main.cpp, riga ${stops[next]["main.cpp"]}`);
    // A line where no stop is: the program runs to its end, and says so.
    const stopped = new Set(stops.map((stop) => JSON.stringify(innermostPlace(stop))));
    const never =
      mainLines.findIndex(
        (text, index) => !stopped.has(JSON.stringify({ file: "main.cpp", line: index + 1 })),
      ) + 1;
    await clickLine(page, { file: "main.cpp", line: never });
    shown = await runOn(page, toType, shown.said);
    assert.equal(shown.ended, `${ENDED} Non si è fermato alla riga ${never} di main.cpp.`);
    // Inside a member, a click on main's line that called it must reach
    // main's next stop at that line, not the member's own next stop there.
    // The test uses the first member that stops twice, on a phone, with
    // each line tapped.
    const again = await open({ phone: PHONE });
    await waitFor(again, () => !document.getElementById("step-start").disabled, null, '"Passo passo"');
    await again.tap("#step-start");
    shown = await waitFor(again, () => !document.getElementById("step").disabled, null, "the first stop");
    shown = await state(again);
    const member = stops
      .map((stop) => firstAt(stops, 0, innermostPlace(stop)))
      .find(
        (into) =>
          into > 0 &&
          stops[into]["numero.h"] &&
          stops[into + 1]?.["numero.h"] &&
          stops[into + 1]["main.cpp"] === stops[into]["main.cpp"],
      );
    const caller = { file: "main.cpp", line: stops[member]["main.cpp"] };
    await clickLine(again, innermostPlace(stops[member]), { tap: true });
    shown = await runOn(again, linesOf(entry), shown.said);
    assert.equal(stopNumber(shown.said), member, "a member's line");
    const inMain = firstAt(stops, stopNumber(shown.said), caller);
    await clickLine(again, caller, { tap: true });
    shown = await runOn(again, linesOf(entry), shown.said);
    if (inMain < 0)
      assert.equal(shown.ended, `${ENDED} Non si è fermato alla riga ${caller.line} di main.cpp.`);
    else assert.equal(stopNumber(shown.said), inMain, "the caller's line, from the member");
  });

test(`${CASES[0].name}: a line chosen runs on to the program at that line in its own file, past stops at the same line of the other file`, async () => {
  const stops = oracle[0];
  // The first of gdb's stops that is the first at its place and that has an
  // earlier stop at the same line number of the other file.
  const target = stops.findIndex((stop, at) => {
    const place = innermostPlace(stop);
    return (
      firstAt(stops, 0, place) === at &&
      stops.slice(1, at).some((other) => {
        const there = innermostPlace(other);
        return there.line === place.line && there.file !== place.file;
      })
    );
  });
  assert.ok(target > 0, "a line that the other file's same line is stopped at before");
  const place = innermostPlace(stops[target]);
  const page = await open({ desktop: DESKTOP });
  await startStepping(page);
  await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
  const first = await state(page);
  await clickLine(page, place);
  const shown = await runOn(page, linesOf(CASES[0]), first.said);
  const where = `from stop 0 to ${place.file}, riga ${place.line}`;
  assert.equal(stopNumber(shown.said), target, `${where}: the stop reached`);
  assert.deepEqual(shown.marks, asMarks(stops[target]), `${where}: its lines`);
});
