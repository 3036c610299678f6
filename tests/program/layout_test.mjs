// Tests the page's layout while it steps, and its first run, in one
// engine. The oracle for the arrows is gdb_steps.py: gdb's "step" on a
// native build of the same files by the same compiler.
// - On a desktop screen (1280 by 720), at the first read, the console, the
//   running lines and the innermost call must be in view together without
//   scrolling, and axe-core must find nothing. Each `this` arrow must
//   follow its boxes when the picture narrows.
// - On a phone's screen, the innermost call and the running lines must be
//   in a strip by the console, the call on one line. The page must be no
//   wider than the screen. At every stop, each `this` arrow must start in
//   its box and end on the object that gdb says it points at.
// - A first run that is replaced while its program is being made must
//   never start.
// step_test.mjs checks the desktop layout at every stop, as it steps.
//
//   node layout_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--screenshots DIR] [--oracle-cache DIR]
//
// The layout does not depend on main.cpp's lines, so this test does not
// run on the page of a moved main.cpp. With --screenshots, the stepping
// page is saved in DIR as ENGINE-stepping-desktop.png and
// ENGINE-stepping-phone.png. With --oracle-cache, gdb's answers are kept
// in DIR (gdb_steps.py --cache) for the other step tests and engines.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { DESKTOP, PHONE } from "./browsers/launch.mjs";
import { pageArguments, pageHarness } from "./page_harness.mjs";
import { linesOf } from "./dialogue_cases.mjs";
import {
  ORACLE_OPTIONS,
  README_CASE,
  casesOracle,
  checkArrows,
  geometry,
  inView,
  programLines,
  state,
  stepDriver,
  steppedCases,
  stopNumber,
} from "./page_stops.mjs";

const values = pageArguments({ ...ORACLE_OPTIONS, screenshots: { type: "string" } });
const harness = pageHarness(values);
const { session, open, waitFor, waitForScreen, AXE, axeFindings } = harness;
const { startStepping, stepThrough, drawnConsole } = stepDriver(harness);
const oracle = casesOracle(values, steppedCases(false));
const { numeroLines } = programLines(values);

const boxes = (page) =>
  page.evaluate(() => {
    const box = (element) => element && JSON.parse(JSON.stringify(element.getBoundingClientRect()));
    return {
      terminal: box(document.getElementById("terminal")),
      strip: box(document.getElementById("where")),
      objects: box(document.getElementById("objects")),
      innermostCall: box(document.querySelector("#memory [data-frame][aria-current]")),
      // The number of rows that the strip's line of the innermost call takes.
      callLines: (() => {
        const range = document.createRange();
        range.selectNodeContents(document.querySelector("#where .call"));
        return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      })(),
      objectRows: document.querySelectorAll("#objects tbody tr").length,
      // Each marked line, clipped to its code view's box. A line scrolled
      // out of its box is not in view, wherever it would be on the screen.
      marked: [...document.querySelectorAll("pre [aria-current]")].map((line) => {
        const [shown, frame] = [line, line.closest("pre")].map((element) => element.getBoundingClientRect());
        return shown.top >= frame.top && shown.bottom <= frame.bottom ? box(line) : { outside: box(frame) };
      }),
      screen: { width: document.documentElement.clientWidth, height: window.innerHeight },
      page: document.documentElement.scrollWidth,
      scrolled: window.scrollY,
    };
  });

// Steps on to the first stop inside a member that reads, where both
// main's line and the member's line are marked.
async function toTheFirstRead(page) {
  await startStepping(page);
  for (;;) {
    await waitFor(page, () => !document.getElementById("step").disabled, null, "a stop");
    const { marks } = await state(page);
    if (marks["numero.h"] && numeroLines[marks["numero.h"] - 1].includes("cin")) return;
    await page.click("#step");
  }
}

const screenshot = (page, name) =>
  values.screenshots && page.screenshot(join(values.screenshots, `${values.engine}-${name}.png`));

test(`on a computer's screen (${DESKTOP.width} by ${DESKTOP.height}), the console, the lines that run and the innermost call are in view together, without scrolling`, async () => {
  const page = await open({ desktop: DESKTOP, before: AXE });
  await toTheFirstRead(page);
  const shown = await boxes(page);
  assert.equal(shown.marked.length, 2, "a line marked in each file");
  for (const [name, box] of [
    ["the terminal", shown.terminal],
    ["the innermost call", shown.innermostCall],
    ...shown.marked.map((box) => ["a marked line", box]),
  ])
    assert.ok(
      inView(box, shown.screen),
      `${name} is at ${JSON.stringify(box)}, on a screen of ${JSON.stringify(shown.screen)}`,
    );
  assert.equal(shown.scrolled, 0, "the page is not scrolled");
  await screenshot(page, "stepping-desktop");
  assert.deepEqual(await axeFindings(page), [], "axe-core, while the program steps");
  // When the picture's width changes, as in a narrower window, its boxes
  // move. The arrows must then be drawn again, from and to the same boxes.
  const at = stopNumber((await state(page)).said);
  await page.evaluate(() => (document.getElementById("memory").style.width = "16em"));
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
  );
  checkArrows(await geometry(page), oracle[0][at], `at stop ${at}, the page made narrower`);
});

test(`on a phone's screen (${PHONE.width} by ${PHONE.height}), the innermost call and the lines that run are in a strip by the console, the call in one line, and the page, main's objects too, is no wider than the screen`, async () => {
  const page = await open({ phone: PHONE, before: AXE });
  await toTheFirstRead(page);
  const shown = await boxes(page);
  assert.ok(inView(shown.terminal, shown.screen), `the terminal is at ${JSON.stringify(shown.terminal)}`);
  assert.ok(inView(shown.strip, shown.screen), `the strip is at ${JSON.stringify(shown.strip)}`);
  assert.equal(shown.callLines, 1, "the strip says the innermost call in one line");
  assert.ok(
    shown.page <= shown.screen.width,
    `the page is ${shown.page} pixels wide, on ${shown.screen.width}`,
  );
  assert.ok(shown.objects.right <= shown.screen.width, `main's objects end at ${shown.objects.right} pixels`);
  assert.ok(shown.objectRows >= 3, "main's objects have their rows");
  await screenshot(page, "stepping-phone");
  assert.deepEqual(await axeFindings(page), [], "axe-core, while the program steps");
});

test(`on a phone's screen (${PHONE.width} by ${PHONE.height}), at every stop, each this's arrow starts in its box and ends on the object gdb says it points at, and the page is no wider than the screen`, async () => {
  const page = await open({ phone: PHONE });
  const { stops } = await stepThrough(page, linesOf(README_CASE), { tap: true });
  assert.equal(stops.length, oracle[0].length, "the stops on a phone");
  for (const [at, stop] of stops.entries()) {
    checkArrows(stop.shape, oracle[0][at], `on a phone, at stop ${at}`);
    assert.ok(
      stop.shape.frames.every(({ rect }) => rect.right <= stop.shape.screen.width),
      `on a phone, at stop ${at}: the picture is no wider than the screen`,
    );
  }
});

// Opens the page with its first run's program held back while it is being
// made. The test releases it by calling window.letFirstRunGo().
const holdFirstRun = () => {
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (...args) => {
    WebAssembly.instantiate = instantiate;
    return new Promise((resolve) => {
      window.letFirstRunGo = () => {
        const made = instantiate(...args);
        resolve(made);
        return made.then(() => undefined);
      };
    });
  };
};

// What PAGE shows once it has drawn all it may still draw. If a replaced
// run went on anyway, its program would have reached its first read by
// then, and that wait's views would be drawn a frame later.
async function settled(page) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  return { ...(await state(page)), console: await drawnConsole(page) };
}

test("a run replaced while its program is being made never starts: the run that replaced it keeps its stops, its views and its console", async () => {
  const page = await open({ before: holdFirstRun });
  await startStepping(page);
  await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
  // Runs freely to the first read. In a free run, a wait is a kept stop.
  await page.click("#continue");
  await waitForScreen(page, (text) => text.endsWith(session.prompts[0].trimEnd()), "the first prompt");
  const before = await settled(page);
  assert.equal(before.label, "passo 1 di 1", "the first stop and the first read");
  await page.evaluate(() => window.letFirstRunGo());
  assert.deepEqual(await settled(page), before, "the same, once the first run's program is made");
});
