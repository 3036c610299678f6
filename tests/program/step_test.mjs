// The page's steps against a debugger's: in one engine, the page runs the
// program a step at a time ("Passo passo", then "Passo" until it ends),
// and at every stop the line each code view marks must be the line gdb's
// "step" stops at, on a native build of the same files by the same
// compiler at the same level and standard (gdb_steps.py), with the same
// entries: the line of the member it is in, in numero.h, and in main.cpp
// the line of main it is at or that called the member. The calls running
// must be gdb's frames of those files, with their lines, `this` and
// parameters, and what returned since the stop before what gdb's "finish"
// would give. The entries are typed at each read, when the terminal has
// taken the keyboard. Each stop shown again ("Indietro", "Passo" from
// there, the slider) must be as it was first shown, console and all; and
// so must a stop that a link taken there opens a new page at. A line
// chosen in the code must run on to gdb's next stop at that line. A run
// replaced before its program was made must never show.
//
//   node step_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--screenshots DIR] [--steps-only] [--oracle-cache DIR]
//
// With --steps-only (a page of a main.cpp whose lines moved), only what
// depends on the program, with the README's entries: the steps, with the
// picture, the calls, main's objects and what returned at each, each stop
// shown again and opened from a link, and the lines run to. The page's
// layout, what else it shows, and how it takes a link, are the same
// page's as the other. With --oracle-cache, gdb's steps are kept in DIR
// (gdb_steps.py --cache), for the same test in the other engines.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { DESKTOP, PHONE } from "./browsers/launch.mjs";
import { ENDED, HANG_GUARD_MS, clipboard, pageArguments, pageHarness, slideTo } from "./page_harness.mjs";
import { CASES as ALL_CASES, casesNamed, linesOf } from "./dialogue_cases.mjs";
import {
  ORACLE_OPTIONS,
  asMarks,
  checkCallInShort,
  checkCalls,
  checkObjects,
  checkPicture,
  checkReturned,
  gdbAnswer,
  state,
  stepDriver,
  stopNumber,
} from "./page_stops.mjs";

const values = pageArguments({
  ...ORACLE_OPTIONS,
  screenshots: { type: "string" },
  "steps-only": { type: "boolean", default: false },
});
const harness = pageHarness(values);
const { session, open, waitFor, waitForScreen, screen, AXE, axeFindings, copiedSaid } = harness;

// The cases: the README's entries first, then every other case the table
// marks to be stepped through (one for each other way the dialogue goes).
const README_CASE = casesNamed(["the README's session"])[0];
const CASES = values["steps-only"]
  ? [README_CASE]
  : [README_CASE, ...ALL_CASES.filter((entry) => entry.stepped && entry !== README_CASE)];
// The tests of what the page shows beside its steps, skipped with --steps-only.
const besides = values["steps-only"] ? test.skip : test;
// What a case types: its lines, then a key at the pause.
const PAUSE_KEY = "k";
const { startStepping, nextToDo, answerRead } = stepDriver(harness, PAUSE_KEY);

// An entry of markup, as a link may bring one: gdb's steps with it typed
// at the first prompt come after the cases'.
const MARKUP = "<img src=x onerror=window.fromLink=1>";
const oracle = gdbAnswer(values, [
  ...CASES.flatMap((entry) => ["--entries", entry.typed + PAUSE_KEY]),
  ...["--entries", MARKUP + "\n" + PAUSE_KEY],
]);

// Where the picture's boxes and arrows are, and what of the page is in the
// window, as the engine lays them out: each box's rectangle, by its call's
// place among the calls and its name; each arrow's first and last points,
// through the SVG's own transform to the window; the lines of each code
// view that show whole, in its box and in the window; the terminal's last
// row and its columns; the buttons that step.
const geometry = (page) =>
  page.evaluate(() => {
    const rect = (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const point = (path, length) => {
      const at = path.getPointAtLength(length);
      const { a, b, c, d, e, f } = path.getScreenCTM();
      return { x: a * at.x + c * at.y + e, y: b * at.x + d * at.y + f };
    };
    const screen = { width: document.documentElement.clientWidth, height: window.innerHeight };
    const window_ = { left: 0, top: 0, right: screen.width, bottom: screen.height };
    const inside = (box, frame) =>
      box.top >= frame.top &&
      box.bottom <= frame.bottom &&
      box.left >= frame.left &&
      box.right <= frame.right;
    const measure = document.querySelector(".xterm-char-measure-element");
    const cell = measure.getBoundingClientRect().width / measure.textContent.length;
    return {
      screen,
      frames: [...document.querySelectorAll("#memory [data-frame]")].map((frame) => ({
        rect: rect(frame),
        boxes: Object.fromEntries(
          [...frame.querySelectorAll(":scope > .boxes > [data-name]")].map((box) => [
            box.dataset.name,
            rect(box),
          ]),
        ),
      })),
      arrows: [...document.querySelectorAll("#memory [data-arrow]")].map((path) => ({
        arrow: path.dataset.arrow,
        from: path.dataset.from,
        start: point(path, 0),
        end: point(path, path.getTotalLength()),
      })),
      code: [...document.querySelectorAll("pre[data-file]")].map((pre) => {
        const box = rect(pre);
        const lines = [...pre.querySelectorAll(".line")];
        const whole = lines.flatMap((line, index) => {
          const shown = rect(line);
          return inside(shown, box) && inside(shown, window_) ? [index + 1] : [];
        });
        // A line that wraps, whose later rows do not start further in than
        // its text does on its first.
        const unindented = lines.filter((line) => {
          const text = line.firstChild;
          if (!text || !whole.includes(lines.indexOf(line) + 1)) return false;
          const range = document.createRange();
          range.selectNodeContents(line);
          const rows = [...range.getClientRects()].filter((part) => part.width > 0);
          const first = text.textContent.search(/\S/);
          if (rows.length < 2 || first < 0) return false;
          range.setStart(text, first);
          range.setEnd(text, first + 1);
          const start = range.getBoundingClientRect().left;
          return rows.some((row) => row.top > rows[0].top && row.left <= start);
        }).length;
        return {
          file: pre.dataset.file,
          count: lines.length,
          whole,
          unindented,
          sideways: pre.scrollWidth > pre.clientWidth,
          // A line's text reaches past its box's right edge.
          clipped: lines.some((line) => {
            const range = document.createRange();
            range.selectNodeContents(line);
            return [...range.getClientRects()].some((part) => part.right > box.right + 0.5);
          }),
        };
      }),
      lastRow: rect(document.querySelector(".xterm-rows > div:last-child")),
      columns: Math.round(document.querySelector(".xterm-screen").getBoundingClientRect().width / cell),
      buttons: ["step-start", "back", "step", "continue"].map((id) => rect(document.getElementById(id))),
    };
  });

// The console as the terminal shows it once what it was given is drawn:
// it takes it in a task of its own, and draws at the frame after.
async function drawnConsole(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve)))),
  );
  return (await screen(page)).join("\n");
}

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

// The page, once it says STOP's words again and is done showing it, shows
// STOP as it was first shown, console and all; what it shows, for more to
// be checked.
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

// At stop AT, reached just now and recorded as STOPS[AT]: "Indietro" shows
// stop AT - 1 as it was, and "Passo" comes back to AT, as it was, without
// the program taking a step.
async function backAndForth(page, stops, at) {
  await page.click("#back");
  await shownAgain(page, stops[at - 1], `"Indietro" at stop ${at}`);
  await page.click("#step");
  await shownAgain(page, stops[at], `"Passo" after "Indietro" at stop ${at}`);
}

// Steps PAGE from its first line to its end, typing LINES at the reads and
// a key at the pause; with KEYBOARD, each step is Enter on the button that
// has the keyboard, as a learner without a mouse steps; with BACK, at each
// stop a step back and forth again. The marks at each stop, and what the
// page showed at the reads.
async function stepThrough(page, lines, { keyboard = false, back = false, tap = false } = {}) {
  const stops = [];
  const reads = [];
  const toType = [...lines];
  await startStepping(page, { tap });
  let shown = await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
  let last = -1;
  for (;;) {
    await nextToDo(page, last, `a stop, a read or the end after stop ${last}`);
    shown = await state(page);
    if (shown.ended) break;
    if (stopNumber(shown.said) === last + 1 && shown.stepEnabled) {
      last++;
      const shape = await geometry(page);
      stops.push({ ...shown, console: await drawnConsole(page), shape, arrows: arrowLinks(shape) });
      if (back && last > 0) await backAndForth(page, stops, last);
      if (keyboard) {
        assert.equal(shown.focus, "step", `at stop ${last}, the keyboard is on "Passo"`);
        await page.press("Enter");
      } else {
        await (tap ? page.tap("#step") : page.click("#step"));
      }
    } else if (shown.focus === "terminal") {
      reads.push({ ...shown, after: last, prompt: await answerRead(page, toType) });
    }
  }
  assert.equal(shown.ended, ENDED);
  return { stops, reads, end: shown };
}

// The page's address, once it names stop AT: it follows the stop shown a
// little later, as the page replaces it only so often.
const addressAt = (page, at) =>
  waitFor(
    page,
    (at) =>
      [`#passo=${at}`, `#passo=${at}&`].some((start) => location.hash.startsWith(start)) && location.href,
    at,
    `the address of stop ${at}`,
  );

// A link taken at stop AT of STOPS, the page's ADDRESS there, opens a new
// page at that stop, as it was first shown, console and all, and with
// that address.
async function linkOpensAt(stops, at, address) {
  const where = `the link taken at stop ${at}`;
  const page = await open({ desktop: DESKTOP, fragment: new URL(address).hash });
  const shown = await shownAgain(page, stops[at], where);
  assert.equal(shown.label, `passo ${at} di ${at}`, `${where}: the stops reached`);
  assert.equal(await addressAt(page, at), address, `${where}: the address`);
}

// The boxes an arrow starts and ends in, by their calls' places and their
// names: it starts inside a box, and ends inside one or on its edge.
const EDGE = 1.5;
function arrowLinks({ frames, arrows }) {
  const within = (point, box, slack) =>
    point.x >= box.left - slack &&
    point.x <= box.right + slack &&
    point.y >= box.top - slack &&
    point.y <= box.bottom + slack;
  const boxAt = (point, slack) =>
    frames.flatMap((frame, depth) =>
      Object.entries(frame.boxes).flatMap(([name, box]) =>
        within(point, box, slack) ? [`${depth}/${name}`] : [],
      ),
    );
  return arrows.map(({ arrow, from, start, end }) => ({
    arrow,
    from,
    starts: boxAt(start, 0),
    ends: boxAt(end, EDGE),
  }));
}

// Each call's `this` an arrow, from inside its box `this` to the box of
// the object gdb says it points at: the variable or parameter of the call
// that names it, or else the object with no name in the call whose memory
// holds it; and no other arrow.
function checkArrows(shape, stop, where) {
  const expected = stop.calls.flatMap((call, depth) =>
    call.this
      ? [
          {
            arrow: "this",
            from: call.function,
            starts: [`${depth}/this`],
            ends: [`${call.thisAt}/${call.this}`],
          },
        ]
      : [],
  );
  assert.deepEqual(arrowLinks(shape), expected, `${where}: the arrows, where each starts and ends`);
}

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

const program = (file) => readFileSync(file, "utf8").split("\n");
const numeroLines = program(join(values["source-dir"], "numero.h"));
const mainLines = program(values.main);

for (const [index, entry] of CASES.entries()) {
  const expected = oracle[index].map(asMarks);
  const keyboard = index === 0;
  test(`${entry.name}: each step stops where gdb's does (${expected.length} stops)${keyboard ? ", with the keyboard alone" : ""}`, async () => {
    const page = await open({ desktop: DESKTOP });
    const { stops, reads, end } = await stepThrough(page, linesOf(entry), { keyboard, back: !keyboard });
    console.log(
      `# ${values.engine}, ${entry.name}: the page stopped ${stops.length} times, gdb ${expected.length}`,
    );
    assert.deepEqual(
      stops.map((stop) => stop.marks),
      expected,
      "the lines marked at each stop, numero.h's and main.cpp's",
    );
    for (const [at, { strip, said, marks }] of stops.entries()) {
      // The strip by the terminal: the innermost call in short, then the
      // member's line, then main's.
      const lines = [
        ...(marks["numero.h"]
          ? [`numero.h, riga ${marks["numero.h"]}: ${numeroLines[marks["numero.h"] - 1].trim()}`]
          : []),
        `main.cpp, riga ${marks["main.cpp"]}: ${mainLines[marks["main.cpp"] - 1].trim()}`,
      ];
      checkCallInShort(strip[0], oracle[index][at].calls.at(-1), `at stop ${at}`);
      assert.deepEqual(strip.slice(1), lines, `the strip at stop ${at}`);
      assert.equal(said, `Passo ${at}: ${strip[0]}; ${lines[0]}`, `what a screen reader hears at stop ${at}`);
    }
    for (const [at, stop] of stops.entries()) {
      checkPicture(stop.picture, oracle[index], at, `at stop ${at}`);
      checkArrows(stop.shape, oracle[index][at], `at stop ${at}`);
      // The layout is the page's own, the same with a moved main.cpp, and
      // is held at every stop of each case stepped through on the page of
      // the program itself.
      if (!values["steps-only"])
        checkLayout(
          stop.shape,
          oracle[index][at],
          stop.marks,
          `at stop ${at}, at ${DESKTOP.width} by ${DESKTOP.height}`,
        );
      checkObjects(stop.objects, oracle[index], at, `at stop ${at}`);
      checkCalls(stop, oracle[index][at], `at stop ${at}`);
      checkReturned(stop.returned, oracle[index][at].returned, `at stop ${at}`);
    }
    const calls = oracle[index].flatMap((stop) => stop.calls.slice(1)).length;
    const returns = oracle[index].flatMap((stop) => stop.returned).length;
    console.log(
      `# ${values.engine}, ${entry.name}: at each stop, gdb's calls (${calls} besides main) and returns (${returns})`,
    );
    for (const read of reads) {
      // For the log: what the table shows while the program waits there.
      const table = read.objects.map(({ name, value }) => `${name} ${value}`).join(", ");
      console.log(`# ${values.engine}, ${entry.name}, at "${read.prompt}": ${table || "no object yet"}`);
      assert.equal(read.stepEnabled, false, '"Passo" is disabled while the program reads');
      // A read changes nothing of main's objects until its member returns.
      const rows = (objects) => objects.map(({ name, type, value }) => ({ name, type, value }));
      assert.deepEqual(
        rows(read.objects),
        rows(stops[read.after].objects),
        `at the read after stop ${read.after}, the objects as they were`,
      );
      checkCalls(read, oracle[index][read.after], `at the read after stop ${read.after}`);
    }
    assert.ok(reads.length >= 2, "the reads: at least the first entry and the pause");
    // Where it ended: main's last line, and no member.
    assert.deepEqual(end.marks, expected.at(-1), "the marks once the program has ended");
    assert.ok(!end.stepEnabled, '"Passo" is disabled once the program has ended');
    // The stops a link is taken at: the first, the one after each read, the
    // last; with the README's entries, every tenth too.
    const linked = new Set([0, ...reads.map((read) => read.after + 1), stops.length - 1]);
    if (keyboard) for (let at = 0; at < stops.length; at += 10) linked.add(at);
    if (keyboard) {
      // Once it has ended, the slider shows any stop as it was, from the
      // last to the first.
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

// Where a rectangle of the page is, against the screen.
const inView = (box, screen) =>
  box.top >= 0 && box.left >= 0 && box.bottom <= screen.height && box.right <= screen.width;
const boxes = (page) =>
  page.evaluate(() => {
    const box = (element) => element && JSON.parse(JSON.stringify(element.getBoundingClientRect()));
    return {
      terminal: box(document.getElementById("terminal")),
      strip: box(document.getElementById("where")),
      objects: box(document.getElementById("objects")),
      innermostCall: box(document.querySelector("#memory [data-frame][aria-current]")),
      // The strip's line of the innermost call, as the lines it is laid out in.
      callLines: (() => {
        const range = document.createRange();
        range.selectNodeContents(document.querySelector("#where .call"));
        return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      })(),
      objectRows: document.querySelectorAll("#objects tbody tr").length,
      // Each marked line, where its box lets it show: a line scrolled out
      // of its box is not in view, wherever it would be.
      marked: [...document.querySelectorAll("pre [aria-current]")].map((line) => {
        const [shown, frame] = [line, line.closest("pre")].map((element) => element.getBoundingClientRect());
        return shown.top >= frame.top && shown.bottom <= frame.bottom ? box(line) : { outside: box(frame) };
      }),
      screen: { width: document.documentElement.clientWidth, height: window.innerHeight },
      page: document.documentElement.scrollWidth,
      scrolled: window.scrollY,
    };
  });

// Steps on to the first stop inside a member that reads: main's line and
// the member's, both marked.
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

besides(
  `on a computer's screen (${DESKTOP.width} by ${DESKTOP.height}), the console, the lines that run and the innermost call are in view together, without scrolling`,
  async () => {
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
    // The arrows follow their boxes when the picture's width changes, as
    // in a window made narrower: its boxes move, and the arrows are drawn
    // again, from and to the same boxes.
    const at = stopNumber((await state(page)).said);
    await page.evaluate(() => (document.getElementById("memory").style.width = "16em"));
    await page.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
    );
    checkArrows(await geometry(page), oracle[0][at], `at stop ${at}, the page made narrower`);
  },
);

besides(
  `on a phone's screen (${PHONE.width} by ${PHONE.height}), the innermost call and the lines that run are in a strip by the console, the call in one line, and the page, main's objects too, is no wider than the screen`,
  async () => {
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
    assert.ok(
      shown.objects.right <= shown.screen.width,
      `main's objects end at ${shown.objects.right} pixels`,
    );
    assert.ok(shown.objectRows >= 3, "main's objects have their rows");
    await screenshot(page, "stepping-phone");
    assert.deepEqual(await axeFindings(page), [], "axe-core, while the program steps");
  },
);

besides(
  `on a phone's screen (${PHONE.width} by ${PHONE.height}), at every stop, each this's arrow starts in its box and ends on the object gdb says it points at, and the page is no wider than the screen`,
  async () => {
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
  },
);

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

// The page's first run, its program held back while it is being made
// until the test lets it go (window.letFirstRunGo(), once it is made).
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

// What PAGE shows once what it may still draw is drawn: were a run that
// the page replaced to go on, its program has reached its first read by
// then, and that wait's views are drawn, a frame after.
async function settled(page) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  return { ...(await state(page)), console: await drawnConsole(page) };
}

besides(
  "a run replaced while its program is being made never starts: the run that replaced it keeps its stops, its views and its console",
  async () => {
    const page = await open({ before: holdFirstRun });
    await startStepping(page);
    await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
    // On freely to the first read: a wait, in a free run, is a stop kept.
    await page.click("#continue");
    await waitForScreen(page, (text) => text.endsWith(session.prompts[0].trimEnd()), "the first prompt");
    const before = await settled(page);
    assert.equal(before.label, "passo 1 di 1", "the first stop and the first read");
    await page.evaluate(() => window.letFirstRunGo());
    assert.deepEqual(await settled(page), before, "the same, once the first run's program is made");
  },
);

// Where a stop of gdb's is, innermost: in a member of numero.h, or in main.cpp.
const innermostPlace = (stop) =>
  stop["numero.h"]
    ? { file: "numero.h", line: stop["numero.h"] }
    : { file: "main.cpp", line: stop["main.cpp"] };
const samePlace = (a, b) => a.file === b.file && a.line === b.line;
// The first of gdb's STOPS after FROM at PLACE, or -1.
const firstAt = (stops, from, place) =>
  stops.findIndex((stop, at) => at > from && samePlace(innermostPlace(stop), place));
const lineOf = ({ file, line }) => `pre[data-file="${file}"] .line:nth-of-type(${line})`;
// A click on the line at PLACE, or with TAP a finger's tap, once it is
// scrolled into its view's box, as a learner scrolls to it first.
async function clickLine(page, place, { tap = false } = {}) {
  await page.evaluate(
    (line) => document.querySelector(line).scrollIntoView({ block: "center" }),
    lineOf(place),
  );
  await (tap ? page.tap(lineOf(place)) : page.click(lineOf(place)));
}

// Lets PAGE run on from the stop whose words are SAID until it stops again
// or ends, typing the next of TO_TYPE at each read and a key at the pause:
// at each prompt once, as the program may read again before it stops.
async function runOn(page, toType, said) {
  let answered = null;
  // The terminal's rows as last looked at, only to see them change.
  let seen = null;
  for (;;) {
    // Until it stops or ends, or the terminal has the keyboard and shows
    // something new.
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
      // The terminal may keep the keyboard a while after a read, and show
      // a prompt that a failed stream passes without reading: the entries
      // are typed at most once each.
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
    // On by clicks, each to the line of the stop some steps on: the first
    // stop there may come sooner.
    const STRIDE = 6;
    while (at + STRIDE < stops.length) {
      const place = innermostPlace(stops[at + STRIDE]);
      const expected = firstAt(stops, at, place);
      await clickLine(page, place);
      shown = await runOn(page, toType, shown.said);
      reached(expected, `from stop ${at} to ${place.file}, riga ${place.line}`);
      at = expected;
    }
    // Back two stops, to ones that were never drawn, then to the line of
    // the stop it came back from: the next stop there, shown again.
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
    // The keyboard: on main.cpp's view, the arrows from the line that runs
    // down to the next line it stops at in main, and Enter.
    const live = stopNumber(shown.said);
    const next = stops.findIndex(
      (stop, index) => index > live && !stop["numero.h"] && stop["main.cpp"] > stops[live]["main.cpp"],
    );
    await page.evaluate(() => document.querySelector('pre[data-file="main.cpp"]').focus());
    // The first arrow reaches the line that runs; one too far, and back.
    const down = stops[next]["main.cpp"] - stops[live]["main.cpp"];
    for (let press = 0; press <= down + 1; press++) await page.press("ArrowDown");
    await page.press("ArrowUp");
    await page.press("Enter");
    const expected = firstAt(stops, live, innermostPlace(stops[next]));
    shown = await runOn(page, toType, shown.said);
    reached(expected, `with the keyboard, from stop ${live} to main.cpp, riga ${stops[next]["main.cpp"]}`);
    // A line no stop is at: the program runs to its end, and says so.
    const stopped = new Set(stops.map((stop) => JSON.stringify(innermostPlace(stop))));
    const never =
      mainLines.findIndex(
        (text, index) => !stopped.has(JSON.stringify({ file: "main.cpp", line: index + 1 })),
      ) + 1;
    await clickLine(page, { file: "main.cpp", line: never });
    shown = await runOn(page, toType, shown.said);
    assert.equal(shown.ended, `${ENDED} Non si è fermato alla riga ${never} di main.cpp.`);
    // From inside a member, the line of main that called it: the next stop
    // in main at that line, not the member's own next stop, which is at that
    // line of main too. The first member that stops twice; on a phone,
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

const LINK_REFUSED = "Non è stato possibile seguire il link: il programma riparte dall'inizio.";
const entriesPart = (lines) => lines.map((line) => "&voce=" + encodeURIComponent(line)).join("");

besides(
  "a link that names no stop of the run is refused, in one line of the status, and the page starts as usual",
  async () => {
    const readme = linesOf(CASES[0]);
    for (const [why, fragment] of [
      ["a stop past the end", `#passo=${oracle[0].length}${entriesPart(readme)}`],
      [
        "a stop past the entries it gives",
        `#passo=${oracle[0].length - 1}${entriesPart(readme.slice(0, 1))}`,
      ],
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
      // As usual: a free run, at its first prompt, the keyboard on the terminal.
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
  },
);

besides(
  "a link's entry is typed as text: markup in it reaches the program as a word, and never the page",
  async () => {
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
  },
);

besides(
  "a page opened at a link goes on with the link's entries without asking for them, Copia il link copies its address, and another link typed over it opens its own stop",
  async () => {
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
    // Another link given to the open page, as an address typed over its own.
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
  },
);
