// Tests the page's stepping against gdb, in one engine. The oracle is
// gdb_steps.py: gdb's "step" on a native build of the same files, by the
// same compiler, at the same level and standard, with the same entries.
//
// The test steps each case of steppedCases through the page: "Passo
// passo", then "Passo" until the program ends. It types the entries at
// each read, once the terminal has the keyboard. It steps the README's
// case with the keyboard alone. At every stop, checkStepped requires:
// - each code view marks gdb's line: in numero.h, the line of the member
//   that runs; in main.cpp, the line of main that runs or that called the
//   member;
// - the strip by the terminal, and what a screen reader hears, name those
//   lines;
// - the calls are gdb's frames in those files, with their lines, `this`
//   and parameters;
// - main's objects and the picture of memory hold gdb's values, with an
//   arrow from each `this` to the object that gdb says it points at;
// - the returned values since the stop before are those of gdb's "finish".
// At every stop, checkLayout also requires that, at 1280 by 720, the
// running lines, the innermost call and its `this` object are in view.
// It measures the same stops, so each case is stepped through only once.
// A free run with the README's entries must show gdb's stop at the first
// read and at the pause.
//
//   node step_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--moved] [--oracle-cache DIR]
//
// With --moved (a page built from a main.cpp whose lines moved), only the
// README's case is stepped. The layout and the free run do not depend on
// the lines, so the unmoved page's run tests them. With --oracle-cache,
// gdb's answers are kept in DIR (gdb_steps.py --cache) for the other step
// tests and the other engines.
import assert from "node:assert/strict";
import { test } from "node:test";
import { DESKTOP } from "./browsers/launch.mjs";
import { HANG_GUARD_MS, pageArguments, pageHarness } from "./page_harness.mjs";
import { linesOf } from "./dialogue_cases.mjs";
import {
  ORACLE_OPTIONS,
  asMarks,
  casesOracle,
  checkCalls,
  checkObjects,
  checkReturned,
  checkStepped,
  inView,
  programLines,
  state,
  stepDriver,
  steppedCases,
} from "./page_stops.mjs";

const values = pageArguments({ ...ORACLE_OPTIONS, moved: { type: "boolean", default: false } });
const harness = pageHarness(values);
const { session, open, waitFor, waitForScreen } = harness;
const { startStepping, stepThrough } = stepDriver(harness);
const CASES = steppedCases(values.moved);
// Runs the tests of what does not depend on the program's lines. They are
// skipped with --moved.
const besides = values.moved ? test.skip : test;
const oracle = casesOracle(values, CASES);
const { numeroLines, mainLines } = programLines(values);

// Checks the layout at 1280 by 720, with nothing scrolled. These must be
// in view: each marked line, whole; at least 21 lines of the innermost
// file (or all of it); the innermost call's box; its `this` object's box
// and both ends of the arrow between them; the terminal's last row; and
// the buttons that step. No code line may be cut off on the right. A
// wrapped line's later rows must start further right than its text. The
// terminal must have 54 columns or more.
function checkLayout(shape, stop, marks, where) {
  const { screen } = shape;
  const shows = (box, what) =>
    assert.ok(
      inView(box, screen),
      `${where}: ${what} is at ${JSON.stringify(box)}, in a window of ${JSON.stringify(screen)}`,
    );
  const innermost = stop["numero.h"] ? "numero.h" : "main.cpp";
  for (const view of shape.code) {
    assert.ok(
      !view.sideways && !view.clipped,
      `${where}: ${view.file}'s lines are whole, with no scrolling sideways`,
    );
    assert.equal(view.unindented, 0, `${where}: ${view.file}'s wrapped lines go on further in`);
    const line = marks[view.file];
    if (!line) continue;
    assert.ok(view.whole.includes(line), `${where}: ${view.file}, riga ${line}, in view`);
    if (view.file === innermost)
      assert.ok(
        view.whole.length >= Math.min(21, view.count),
        `${where}: ${view.whole.length} lines of ${view.file} in view, around riga ${line}`,
      );
  }
  const depth = stop.calls.length - 1;
  const call = stop.calls[depth];
  shows(shape.frames[depth].rect, "the innermost call's box");
  if (call.this) {
    shows(shape.frames[call.thisAt].boxes[call.this], `the box of ${call.this}, which this points at`);
    const arrow = shape.arrows.find(({ from }) => from === call.function);
    for (const end of [arrow.start, arrow.end])
      shows({ left: end.x, right: end.x, top: end.y, bottom: end.y }, "the arrow from this");
  }
  shows(shape.lastRow, "the terminal's last row");
  assert.ok(shape.columns >= 54, `${where}: the terminal has ${shape.columns} columns`);
  for (const button of shape.buttons) shows(button, "a button that steps");
}

// Steps each case through once, in a desktop window, and keeps the result
// for every test that reads its stops.
const passes = new Map();
function steppedThrough(index) {
  if (!passes.has(index))
    passes.set(
      index,
      open({ desktop: DESKTOP }).then((page) =>
        stepThrough(page, linesOf(CASES[index]), { keyboard: index === 0 }),
      ),
    );
  return passes.get(index);
}

for (const [index, entry] of CASES.entries()) {
  const expected = oracle[index];
  const keyboard = index === 0;
  test(`${entry.name}: each step stops where gdb's does (${expected.length} stops)${keyboard ? ", with the keyboard alone" : ""}`, async () => {
    const stepped = await steppedThrough(index);
    console.log(
      `# ${values.engine}, ${entry.name}: the page stopped ${stepped.stops.length} times, gdb ${expected.length}`,
    );
    checkStepped(stepped, expected, { numeroLines, mainLines });
    const calls = expected.flatMap((stop) => stop.calls.slice(1)).length;
    const returns = expected.flatMap((stop) => stop.returned).length;
    console.log(
      `# ${values.engine}, ${entry.name}: at each stop, gdb's calls (${calls} besides main) and returns (${returns})`,
    );
    for (const read of stepped.reads) {
      // Logs what the table shows while the program waits at the read.
      const table = read.objects.map(({ name, value }) => `${name} ${value}`).join(", ");
      console.log(`# ${values.engine}, ${entry.name}, at "${read.prompt}": ${table || "no object yet"}`);
    }
  });
  // The layout does not depend on main.cpp's lines. So it is checked only
  // on the unmoved program's page, at every stop of each case.
  besides(
    `${entry.name}: at every stop, at ${DESKTOP.width} by ${DESKTOP.height}, the lines that run, the innermost call, its this and the buttons that step are in view, and no line of the code is cut off`,
    async () => {
      const { stops } = await steppedThrough(index);
      for (const [at, stop] of stops.entries())
        checkLayout(
          stop.shape,
          expected[at],
          stop.marks,
          `at stop ${at}, at ${DESKTOP.width} by ${DESKTOP.height}`,
        );
    },
  );
}

// The index of gdb's first stop (in the README's case) whose line passes
// TEST. A free run waits at such a stop: a read, in the member that
// reads, or the pause.
const atWait = (test) =>
  oracle[0].findIndex(
    (stop) =>
      test(stop["numero.h"] && numeroLines[stop["numero.h"] - 1]) ||
      test(null, mainLines[stop["main.cpp"] - 1]),
  );
const firstRead = atWait((member) => member?.includes("cin"));
const pause = atWait((member, main) => main?.includes("pauseConsole"));

besides(
  "in a free run, the marks, main's objects, the calls and what returned since the wait before show at each wait, and no step is said; Continua runs on freely from a stop",
  async () => {
    const page = await open();
    const waitingAt = async (index, where, last) => {
      // The marks and the table come a frame after the prompt. So this
      // polls until the marks are gdb's, or until the hang guard ends,
      // and then checks what the page shows.
      const marks = asMarks(oracle[0][index]);
      const deadline = Date.now() + HANG_GUARD_MS;
      let shown = await state(page);
      while (JSON.stringify(shown.marks) !== JSON.stringify(marks) && Date.now() < deadline)
        shown = await state(page);
      assert.deepEqual(shown.marks, marks, `${where}: the wait's lines`);
      assert.equal(shown.said, "", `${where}: a free run says no line`);
      checkObjects(shown.objects, oracle[0], index, where, last);
      checkCalls(shown, oracle[0][index], where);
      const returned = oracle[0].slice(last + 1, index + 1).flatMap((stop) => stop.returned);
      checkReturned(shown.returned, returned, where);
    };
    await waitForScreen(page, (text) => text.endsWith(session.prompts[0].trimEnd()), "the first prompt");
    await waitingAt(firstRead, "at the first read", -1);
    for (const entry of session.entries) {
      await page.type(entry);
      await page.press("Enter");
    }
    await waitForScreen(page, (text) => text.endsWith(session.pause.trimEnd()), "the pause");
    // The wait before the pause was at the last read.
    const lastRead = oracle[0].findLastIndex(
      (stop, index) => index < pause && numeroLines[stop["numero.h"] - 1]?.includes("cin"),
    );
    await waitingAt(pause, "at the pause", lastRead);
    await startStepping(page);
    await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
    await page.click("#continue");
    await waitFor(
      page,
      () => document.activeElement?.classList.contains("xterm-helper-textarea"),
      null,
      "the terminal",
    );
    assert.ok(!(await state(page)).stepEnabled, '"Passo" is disabled in a free run');
  },
);
