// The page's steps and their views against a debugger's: in one engine,
// the page runs the program a step at a time ("Passo passo", then "Passo"
// until it ends), and at every stop the line each code view marks must be
// the line gdb's "step" stops at, on a native build of the same files by
// the same compiler at the same level and standard (gdb_steps.py), with
// the same entries: the line of the member it is in, in numero.h, and in
// main.cpp the line of main it is at or that called the member. The strip
// by the terminal and what a screen reader hears name those lines. The
// calls running must be gdb's frames of those files, with their lines,
// `this` and parameters; main's objects and the picture of memory must
// hold gdb's values, with an arrow from each `this` to the object gdb says
// it points at; and what returned since the stop before must be what
// gdb's "finish" would give. The entries are typed at each read, when the
// terminal has taken the keyboard; the README's case is stepped with the
// keyboard alone. At every stop, the page's views must also be laid out
// at 1280 by 720 so that the lines that run, the innermost call and its
// `this` object are in view: that is measured on the same stops, so each
// case is stepped through once here. In a free run, each wait must show
// gdb's stop there.
//
//   node step_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--moved] [--oracle-cache DIR]
//
// With --moved (a page of a main.cpp whose lines moved), only the steps
// with the README's entries: the layout and a free run are the same
// page's as the other. With --oracle-cache, gdb's steps are kept in DIR
// (gdb_steps.py --cache), for the other step tests and the other engines.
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
// The tests of what does not depend on the program, skipped with --moved.
const besides = values.moved ? test.skip : test;
const oracle = casesOracle(values, CASES);
const { numeroLines, mainLines } = programLines(values);

// At 1280 by 720, with nothing scrolled: the line that runs, whole, with
// 20 lines of its file around it; when a member runs, main.cpp's line that
// called it; no line of the code cut off on the right, and a line that
// wraps going on further in than it starts; the innermost
// call's box, its `this` object's box and the arrow between them; the
// terminal's last row, 54 columns or more; and the buttons that step.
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

// Each case stepped through once, on a computer's screen, for the tests
// that read its stops.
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
      // For the log: what the table shows while the program waits there.
      const table = read.objects.map(({ name, value }) => `${name} ${value}`).join(", ");
      console.log(`# ${values.engine}, ${entry.name}, at "${read.prompt}": ${table || "no object yet"}`);
    }
  });
  // The layout is the page's own, the same with a moved main.cpp, and is
  // held at every stop of each case stepped through on the page of the
  // program itself.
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

// The stop of gdb's just before each wait of a free run with the README's
// entries: each read's, in the member that reads, and the pause's.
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
      // The marks and the table come a frame after the prompt: once the
      // marks are gdb's, or a while longer would mean a hang, what the page
      // shows is checked.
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
    // The wait before the pause was the last read's.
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
