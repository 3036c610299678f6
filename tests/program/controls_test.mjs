// Tests the page's debugger controls against gdb's commands, in one
// engine. The oracle is gdb_steps.py --commands, which runs the same
// commands (step, next, finish, continue, break) on a native build of the
// same files by the same compiler.
//
// Each sequence in SEQUENCES presses "Passo", "Passo oltre", "Esci" and
// "Continua" and sets breakpoints in the code. After each control, the
// marked lines, the calls, main's objects, the picture and the returned
// values must match gdb's stop after the same command. Until the first
// "Esci", each stop must also be gdb's "step" with the same number, and
// "Indietro" after a control that passed over steps must show gdb's step
// just before. After the first "Esci", neither is checked. Other tests check that a free run stops at a breakpoint, that a
// stop's link names its breakpoints and opens with them set, that a bad
// link is refused, that each line's toggle is enabled only where gdb can
// break, and that each control's key works wherever the keyboard is,
// except in the terminal.
//
//   node controls_test.mjs ARGUMENTS (page_harness.mjs) --compiler CXX --standard NN --main MAIN.cpp
//       --source-dir SRC [--moved] [--oracle-cache DIR]
//
// With --moved (a page built from a main.cpp whose lines moved, which has
// a function mostra), only one sequence runs: a breakpoint inside mostra.
import assert from "node:assert/strict";
import { test } from "node:test";
import { DESKTOP } from "./browsers/launch.mjs";
import { ENDED, pageArguments, pageHarness } from "./page_harness.mjs";
import { casesNamed, linesOf } from "./dialogue_cases.mjs";
import {
  ORACLE_OPTIONS,
  PAUSE_KEY,
  asMarks,
  checkCalls,
  checkObjects,
  checkPicture,
  checkReturned,
  gdbAnswer,
  programLines,
  state,
  stepDriver,
  stopNumber,
} from "./page_stops.mjs";

const values = pageArguments({ ...ORACLE_OPTIONS, moved: { type: "boolean", default: false } });
const harness = pageHarness(values);
const { open, waitFor, promptShown } = harness;
const { startStepping, nextToDo, answerRead } = stepDriver(harness);
const { numeroLines, mainLines } = programLines(values);

// The number of the first line of main.cpp that matches PATTERN.
const lineOf = (pattern) => {
  const found = mainLines.findIndex((text) => pattern.test(text)) + 1;
  assert.ok(found > 0, `main.cpp has a line like ${pattern}`);
  return found;
};

// The id of the button that gives each of gdb's commands.
const BUTTON = { step: "step", next: "next", finish: "finish", continue: "continue" };

// Each sequence names a dialogue case, typed at the reads, and a list of
// gdb commands. A breakpoint's line in numero.h is found by its text, so
// that the sequences survive edits to numero.h.
const numeroLine = (pattern) => numeroLines.findIndex((text) => pattern.test(text)) + 1;
const ASSIGN = `break numero.h:${numeroLine(/void operator=/)}`;
const DEFAULT_CONSTRUCTOR = `break numero.h:${numeroLine(/Numero\(\) :/)}`;
const INPUT = `break numero.h:${numeroLine(/void input\(\)/)}`;
const COMPARE = `break main.cpp:${lineOf(/if \(a2 > b2\)/)}`;
const SEQUENCES = values.moved
  ? [
      {
        name: "the moved main.cpp: a breakpoint inside mostra, stepped in and out",
        case: "the README's session",
        commands: [
          `break main.cpp:${lineOf(/doppio = n \+ n/)}`,
          ...["continue", "step", "finish", "next", "step", "finish", "finish", "next", "continue"],
        ],
      },
    ]
  : [
      {
        name: "the README's entries: over calls, into one and out, at a member's end, and on to breakpoints",
        case: "the README's session",
        commands: [
          ...["next", "next", "next", "next", "step", "finish", "step", "next", ASSIGN, "continue"],
          ...["finish", "next", COMPARE, "continue", "step", "finish", "next", "next", "continue"],
        ],
      },
      {
        name: "the other branch: over the comparisons, a line at a time",
        case: "whole quotient",
        commands: [COMPARE, "continue", "next", "next", "step", "next", "next", "next", "next"],
      },
      {
        name: "a word at the first prompt: a breakpoint in each input, and out of each",
        case: "a word",
        commands: [
          INPUT,
          "continue",
          "finish",
          "continue",
          "finish",
          "continue",
          "next",
          "continue",
          "continue",
        ],
      },
      {
        name: "a breakpoint in a member every T uses: it stops in each instance in turn, after one on a line with no code",
        case: "the README's session",
        commands: [
          `break main.cpp:${lineOf(/Numero<float> a1;/) - 1}`,
          DEFAULT_CONSTRUCTOR,
          ...Array(10).fill("continue"),
        ],
      },
    ];
// A plain "step" sequence, run for each case that a sequence types. It
// gives gdb's steps, to compare with the steps a control passes over.
// 200 steps are more than any run takes.
const STEPS = Array(200).fill("step");
const README_CASE = casesNamed(["the README's session"])[0];
const STEPPED = [...new Set(SEQUENCES.map((sequence) => sequence.case))];

const typedFor = (entry) => entry.typed + PAUSE_KEY;
const oracle = gdbAnswer(values, [
  ...SEQUENCES.flatMap((sequence) => [
    ...["--entries", typedFor(casesNamed([sequence.case])[0])],
    ...["--commands", sequence.commands.join(",")],
  ]),
  ...STEPPED.flatMap((name) => ["--entries", typedFor(casesNamed([name])[0]), "--commands", STEPS.join(",")]),
]);
// gdb's plain steps, by the name of the case typed.
const stepsOf = Object.fromEntries(STEPPED.map((name, at) => [name, oracle[SEQUENCES.length + at]]));

// The line where gdb's "break FILE:LINE" puts a breakpoint, by file and line.
const breakpointLines = gdbAnswer(values, ["--entries", PAUSE_KEY, "--breakpoint-lines"])[0];

// toggleOf gives the selector of the breakpoint toggle that COMMAND
// ("break FILE:LINE") names. toggleSays reads that toggle's aria-pressed
// and its text.
const toggleOf = (command) => {
  const [file, line] = command.slice("break ".length).split(":");
  return `pre[data-file="${file}"] [data-breakpoint="${line}"]`;
};
const toggleSays = (page, command) =>
  page.evaluate((selector) => {
    const toggle = document.querySelector(selector);
    return { pressed: toggle.getAttribute("aria-pressed"), text: toggle.textContent };
  }, toggleOf(command));

// Clicks the toggle of COMMAND's breakpoint, which sets or clears it, and
// returns what the toggle then says.
async function toggleBreakpoint(page, command) {
  await page.click(toggleOf(command));
  return toggleSays(page, command);
}

// Waits after a control pressed at stop LAST, and types TO_TYPE at any
// reads on the way. It returns the page's state at the next stop, or at
// the end.
async function reached(page, last, toType, what) {
  for (;;) {
    await nextToDo(page, last, what);
    const shown = await state(page);
    if (shown.ended || (shown.stepEnabled && stopNumber(shown.said) > last)) return shown;
    if (shown.focus === "terminal") await answerRead(page, toType);
  }
}

// Checks the page against gdb's stop AT, reached by a control: the
// marked lines, the calls, main's objects, the picture and the returned
// values. The changed marks are not checked (LAST is null), because the
// stop shown before may be one that gdb's list skips.
function checkStop(shown, stops, at, where) {
  assert.deepEqual(shown.marks, asMarks(stops[at]), `${where}: the lines marked`);
  checkCalls(shown, stops[at], where);
  checkObjects(shown.objects, stops, at, where, null);
  checkPicture(shown.picture, stops, at, where, null);
  checkReturned(shown.returned, stops[at].returned, where);
}

for (const [index, sequence] of SEQUENCES.entries()) {
  const stops = oracle[index];
  test(`${sequence.name}: each control stops where gdb's command does (${stops.length} stops)`, async () => {
    const toType = linesOf(casesNamed([sequence.case])[0]);
    const steps = stepsOf[sequence.case];
    const page = await open({ desktop: DESKTOP });
    await startStepping(page);
    let shown = await reached(page, -1, toType, "the first stop");
    checkStop(shown, stops, 0, "at main's first line");
    let at = 0;
    // Until the first "Esci" has run, a stop's number is its number among
    // gdb's plain steps. So "Indietro" shows gdb's step just before it.
    let stepsAgree = true;
    for (const [number, command] of sequence.commands.entries()) {
      const where = `after command ${number} (${command})`;
      if (command.startsWith("break ")) {
        assert.deepEqual(await toggleBreakpoint(page, command), { pressed: "true", text: "●" }, where);
        continue;
      }
      const inMain = stops[at].calls.length === 1;
      assert.equal(
        await page.evaluate(() => document.getElementById("finish").disabled),
        inMain,
        `${where}: "Esci" is disabled in main alone`,
      );
      await page.click(`#${BUTTON[command]}`);
      const last = stopNumber(shown.said);
      shown = await reached(page, last, toType, where);
      if (shown.ended) {
        assert.equal(at, stops.length - 1, `${where}: the page ended, and so did gdb`);
        assert.equal(shown.ended, ENDED);
        return;
      }
      at++;
      assert.ok(at < stops.length, `${where}: gdb had ended, the page stopped at ${shown.said}`);
      checkStop(shown, stops, at, where);
      const number_ = stopNumber(shown.said);
      if (stepsAgree && command !== "finish")
        assert.deepEqual(asMarks(steps[number_]), shown.marks, `${where}: the stop is gdb's step ${number_}`);
      if (stepsAgree && number_ > last + 1) {
        await page.click("#back");
        await waitFor(
          page,
          (before) => document.getElementById("step-said").textContent.startsWith(`Passo ${before}`),
          number_ - 1,
          `${where}: "Indietro"`,
        );
        const back = await state(page);
        assert.deepEqual(
          back.marks,
          asMarks(steps[number_ - 1]),
          `${where}: "Indietro" shows gdb's step before`,
        );
        checkCalls(back, steps[number_ - 1], `${where}, "Indietro"`);
        await page.click("#step");
        await waitFor(
          page,
          (said) => document.getElementById("step-said").textContent === said,
          shown.said,
          where,
        );
      }
      if (command === "finish") stepsAgree = false;
    }
    assert.equal(at, stops.length - 1, "the page stopped as often as gdb");
  });
}

if (!values.moved) {
  test("a free run, the page's own, stops at a breakpoint set while it waits, and is then stopped as after a step", async () => {
    // gdb's first stop in Numero<float>::operator=, which comes after the reads.
    const stops = oracle[0];
    const expected = stops.findIndex(
      (stop, at) => at > 0 && stop.calls.at(-1)?.function === "Numero<float>::operator=",
    );
    assert.ok(expected > 0, "gdb stops in Numero<float>::operator=");
    const page = await open({ desktop: DESKTOP });
    const toType = linesOf(README_CASE);
    await promptShown(page, harness.session.prompts[0]);
    // Waits until the code views have their breakpoint toggles.
    await waitFor(
      page,
      () => Boolean(document.querySelector("[data-breakpoint]")),
      null,
      "the code's toggles",
    );
    await page.evaluate(() => (document.getElementById("code-class").open = true));
    assert.deepEqual(await toggleBreakpoint(page, ASSIGN), { pressed: "true", text: "●" });
    await page.evaluate(() => document.querySelector(".xterm-helper-textarea").focus());
    for (const read of [0, 1]) {
      await waitFor(
        page,
        () => document.activeElement?.classList.contains("xterm-helper-textarea"),
        null,
        "the terminal has the keyboard",
      );
      await promptShown(page, harness.session.prompts[read]);
      await page.type(toType.shift());
      await page.press("Enter");
    }
    await waitFor(page, () => !document.getElementById("step").disabled, null, "the stop at the breakpoint");
    const shown = await state(page);
    assert.deepEqual(shown.marks, asMarks(stops[expected]), "the breakpoint's stop");
    checkCalls(shown, stops[expected], "the breakpoint's stop");
    assert.equal(shown.focus, "step", "the keyboard is on Passo");
  });

  test("the link to a stop names its breakpoints and the stops Esci went on from, and opens there with them set; a bad one is refused", async () => {
    const sequence = SEQUENCES[0];
    const toType = linesOf(README_CASE);
    const page = await open({ desktop: DESKTOP });
    await startStepping(page);
    let shown = await reached(page, -1, toType, "the first stop");
    for (const command of sequence.commands.slice(0, 11)) {
      if (command.startsWith("break ")) await toggleBreakpoint(page, command);
      else {
        await page.click(`#${BUTTON[command]}`);
        shown = await reached(page, stopNumber(shown.said), toType, command);
      }
    }
    const address = await waitFor(
      page,
      (said) => location.hash.startsWith(`#passo=${said}&`) && location.href,
      stopNumber(shown.said),
      "the address of the stop",
    );
    const fragment = new URL(address).hash;
    assert.match(fragment, /&esci=\d+&/, "it names the stops Esci went on from");
    assert.ok(
      fragment.includes(`&punto=numero.h:${ASSIGN.split(":")[1]}&`),
      `${fragment} names the breakpoint`,
    );
    const linked = await open({ desktop: DESKTOP, fragment });
    await waitFor(
      linked,
      (said) => document.getElementById("step-said").textContent === said,
      shown.said,
      "the link's stop",
    );
    const opened = await state(linked);
    assert.deepEqual(opened.marks, shown.marks, "the link's stop, its lines");
    assert.deepEqual(opened.calls, shown.calls, "the link's stop, its calls");
    assert.deepEqual(opened.picture, shown.picture, "the link's stop, its picture");
    assert.equal((await toggleSays(linked, ASSIGN)).pressed, "true", "the link's breakpoint is set");
    for (const [why, bad] of [
      ["a line past the file's end", "#passo=3&punto=numero.h:999"],
      ["a line with no code", "#passo=3&punto=numero.h:1"],
      ["a file not shown", "#passo=3&punto=other.cpp:3"],
      ["a stop of Esci where no call returns", "#passo=3&esci=0"],
    ]) {
      const refused = await open({ desktop: DESKTOP, fragment: bad });
      await waitFor(
        refused,
        () =>
          document.getElementById("status").textContent.startsWith("Non è stato possibile seguire il link"),
        null,
        `${why}: refused`,
      );
    }
  });

  test("each line's toggle is enabled where gdb's break finds code for it, and only there", async () => {
    const page = await open({ desktop: DESKTOP });
    await startStepping(page);
    await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
    const enabled = await page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll("pre[data-file]")].map((pre) => [
          pre.dataset.file,
          [...pre.querySelectorAll("[data-breakpoint]")].map((toggle) => !toggle.disabled),
        ]),
      ),
    );
    for (const [file, lines] of Object.entries(enabled))
      assert.deepEqual(
        lines,
        breakpointLines[file].slice(0, lines.length).map((line) => line !== null),
        `${file}: the lines a breakpoint can be set on`,
      );
  });

  test("each control's key acts wherever the keyboard is but in the terminal, and the page stays as it is", async () => {
    const stops = oracle[0];
    const toType = linesOf(README_CASE);
    const page = await open({ desktop: DESKTOP });
    await waitFor(page, () => !document.getElementById("step-start").disabled, null, '"Passo passo"');
    // A reload would clear this flag.
    await page.evaluate(() => (window.stays = true));
    const press = async (key, focus) => {
      await page.evaluate((focus) => {
        if (focus) document.querySelector(focus).focus();
        else document.activeElement?.blur();
      }, focus);
      await page.press(key);
    };
    await press("s", null);
    let shown = await reached(page, -1, toType, '"s" for "Passo passo"');
    assert.equal(stopNumber(shown.said), 0, '"s" starts the steps');
    // The first commands of the README's sequence: next four times, then
    // step, finish, step, next.
    const keys = ["n", "n", "n", "n", "s", "f", "s", "n"];
    const focuses = [null, "#copy", "#stop", 'pre[data-file="main.cpp"]', null, "#back", null, "#step"];
    for (const [at, key] of keys.entries()) {
      const last = stopNumber(shown.said);
      await press(key, focuses[at]);
      shown = await reached(page, last, toType, `"${key}"`);
      assert.deepEqual(
        shown.marks,
        asMarks(stops[at + 1]),
        `"${key}", pressed with the keyboard on ${focuses[at]}`,
      );
    }
    const live = stopNumber(shown.said);
    await press("i", null);
    await waitFor(
      page,
      (before) => document.getElementById("step-said").textContent.startsWith(`Passo ${before}:`),
      live - 1,
      '"i" for "Indietro"',
    );
    await press("s", null);
    await waitFor(
      page,
      (said) => document.getElementById("step-said").textContent === said,
      shown.said,
      '"s" from a stop shown again',
    );
    // "b" on a focused code line sets the README's sequence's breakpoint.
    const [file, line] = ASSIGN.slice("break ".length).split(":");
    await page.evaluate(
      ([file, line]) => document.querySelectorAll(`pre[data-file="${file}"] .line`)[line - 1].focus(),
      [file, line],
    );
    await page.press("b");
    assert.equal(
      (await toggleSays(page, ASSIGN)).pressed,
      "true",
      '"b" sets the breakpoint on the line that has the keyboard',
    );
    // "c" runs on. At the first read, "c" and "n" typed in the terminal go
    // into the program's line, and Backspace deletes them.
    const last = stopNumber(shown.said);
    await press("c", null);
    await waitFor(
      page,
      () => document.activeElement?.classList.contains("xterm-helper-textarea"),
      null,
      "the read",
    );
    for (const key of ["c", "n", "Backspace", "Backspace"]) await page.press(key);
    shown = await state(page);
    assert.equal(shown.focus, "terminal", "the keys typed in the terminal leave the keyboard there");
    shown = await reached(page, last, toType, '"c" for "Continua"');
    assert.deepEqual(shown.marks, asMarks(stops[9]), '"c" runs on to the breakpoint');
    assert.ok(
      await page.evaluate(() => window.stays && document.hasFocus()),
      "the page neither loaded again nor lost the window",
    );
  });
}
