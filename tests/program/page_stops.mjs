// Shared code for the tests that step the page: step_test.mjs,
// shown_again_test.mjs, run_to_test.mjs, link_test.mjs, layout_test.mjs and
// controls_test.mjs. It reads what the page shows at a stop, steps the page,
// and checks what it read against gdb's stops. The oracle is gdb_steps.py,
// which steps the native build of the same main.cpp under gdb.
//
// Several checks take an argument LAST. LAST is the index of the stop that
// the page showed before this one. The check compares each value with the
// value at stop LAST to decide whether the page must mark it as changed.
// LAST is -1 when no stop came before. LAST is null when the stop before is
// not in gdb's list, for example after a control that passed over steps.
// With a null LAST, the check skips the changed marks.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { CASES as ALL_CASES, casesNamed } from "./dialogue_cases.mjs";
import { ENDED } from "./page_harness.mjs";

// The command-line options that a test checked against gdb takes, on top
// of the page's options in page_harness.mjs. They tell gdb_steps.py how to
// build the native program and where to cache its answers.
export const ORACLE_OPTIONS = {
  compiler: { type: "string" },
  standard: { type: "string" },
  main: { type: "string" },
  "source-dir": { type: "string" },
  "oracle-cache": { type: "string" },
};

// Runs gdb_steps.py on the native build that VALUES describe and returns
// its parsed JSON answer. ARGS are gdb_steps.py's own options: --entries,
// --commands and --breakpoint-lines.
export function gdbAnswer(values, args) {
  const script = join(dirname(fileURLToPath(import.meta.url)), "gdb_steps.py");
  const output = execFileSync(
    "python3",
    [
      script,
      ...["--compiler", values.compiler, "--standard", values.standard],
      ...["--main", values.main, "--source-dir", values["source-dir"]],
      ...args,
      ...(values["oracle-cache"] ? ["--cache", values["oracle-cache"]] : []),
    ],
    { encoding: "utf8" },
  );
  return JSON.parse(output);
}

// The cases that the step tests step through. The README's session comes
// first. Then come the other cases that dialogue_cases.json marks with
// "stepped" (one for each other way the dialogue goes). With MOVED (a
// main.cpp whose lines moved), only the README's session is stepped,
// because that run tests only what depends on the program's lines.
export const README_CASE = casesNamed(["the README's session"])[0];
export const steppedCases = (moved) =>
  moved
    ? [README_CASE]
    : [README_CASE, ...ALL_CASES.filter((entry) => entry.stepped && entry !== README_CASE)];
// A case types its lines, then this key at the pause.
export const PAUSE_KEY = "k";
// An entry that is HTML markup. A link to the page may carry such an entry.
export const MARKUP = "<img src=x onerror=window.fromLink=1>";

// gdb's stops for each of CASES, typing the case's lines and then
// PAUSE_KEY. One more run follows, with MARKUP typed at the first prompt.
// step_test, shown_again_test, run_to_test, link_test and layout_test ask
// gdb_steps.py this same question for a page, so one answer in
// --oracle-cache serves them all. controls_test asks its own questions.
export const casesOracle = (values, cases) =>
  gdbAnswer(values, [
    ...cases.flatMap((entry) => ["--entries", entry.typed + PAUSE_KEY]),
    ...["--entries", MARKUP + "\n" + PAUSE_KEY],
  ]);

// The lines of numero.h (in --source-dir) and of the main.cpp in --main.
export function programLines(values) {
  const lines = (file) => readFileSync(file, "utf8").split("\n");
  return { numeroLines: lines(join(values["source-dir"], "numero.h")), mainLines: lines(values.main) };
}

// The line that a gdb stop marks in each file.
export const asMarks = (stop) => ({ "numero.h": stop["numero.h"], "main.cpp": stop["main.cpp"] });

// Reads the page's state: the line that each code view marks (by file),
// the lines of the strip (#where), the text of #step-said and #stop-label,
// whether "Passo" is enabled, which element has the keyboard, the status,
// the objects table, the calls, the returned values and the picture.
export const state = (page) =>
  page.evaluate(() => {
    const marks = {};
    for (const pre of document.querySelectorAll("pre[data-file]")) {
      const marked = [...pre.querySelectorAll(".line")].flatMap((line, index) =>
        line.hasAttribute("aria-current") ? [index + 1] : [],
      );
      marks[pre.dataset.file] = marked.length === 1 ? marked[0] : marked.length ? marked : null;
    }
    return {
      marks,
      strip: [...document.querySelectorAll("#where div")].map((line) => line.textContent),
      said: document.getElementById("step-said").textContent,
      label: document.getElementById("stop-label").textContent,
      stepEnabled: !document.getElementById("step").disabled,
      focus: document.activeElement?.classList.contains("xterm-helper-textarea")
        ? "terminal"
        : document.activeElement?.id,
      ended: document.getElementById("status").textContent,
      objects: [...document.querySelectorAll("#objects tbody tr")].map((row) => {
        const [, type, value] = [...row.cells].map((cell) => cell.textContent);
        const was = row.querySelector(".was")?.textContent;
        return {
          name: row.cells[0].querySelector("code").textContent,
          type,
          value: was ? value.slice(0, -(was.length + 1)) : value,
          changed: row.classList.contains("changed") && Boolean(was),
          pointedAt: row.classList.contains("this") && row.cells[0].textContent.endsWith("← this"),
        };
      }),
      calls: [...document.querySelectorAll("#calls li")].map((item) => ({
        function: item.querySelector(".function").textContent,
        at: item.querySelector(".at").textContent,
        this: item.querySelector(".self code:last-child")?.textContent ?? null,
        params: [...item.querySelectorAll(".parameter")].map((parameter) => ({
          name: parameter.querySelector("code").textContent,
          value: parameter.textContent.slice(
            parameter.querySelector("code").textContent.length + " = ".length,
          ),
        })),
        current: item.getAttribute("aria-current"),
      })),
      returned: [...document.querySelectorAll("#returned li")].map((item) => item.textContent),
      picture: [...document.querySelectorAll("#memory [data-frame]")].map((frame) => ({
        frame: frame.dataset.frame,
        heading: frame.querySelector("h3").textContent,
        current: frame.getAttribute("aria-current"),
        boxes: [...frame.querySelectorAll(":scope > .boxes > [data-name]")].map((box) => {
          const texts = (selector) => [...box.querySelectorAll(selector)].map((part) => part.textContent);
          return {
            name: box.dataset.name,
            type: box.querySelector(".type")?.textContent ?? null,
            // Each member: its name, its value, and what it was if it changed.
            members: [...box.querySelectorAll("li")].map((member) => ({
              name: member.querySelector("code").textContent,
              value: member.querySelector(".value").textContent,
              was: member.querySelector(".was")?.textContent ?? null,
            })),
            value: box.querySelector("div.members > .value")?.textContent ?? null,
            was: box.querySelector("div.members > .was")?.textContent ?? null,
            said: texts(".members").join(""),
            marked: box.querySelector(".this-mark")?.textContent === "← this",
          };
        }),
      })),
    };
  });

export const stopNumber = (said) => Number((said.match(/^Passo (\d+)/) ?? [])[1]);

// Reads the layout as the engine draws it. It returns each box's
// rectangle, by the index of its call and by its name. It returns each
// arrow's first and last points, mapped through the SVG's transform to
// window coordinates. For each code view, it returns the lines that show
// whole inside both the view and the window. It also returns the
// terminal's last row, its width in columns, and the four step buttons.
export const geometry = (page) =>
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
        // Counts the wrapped lines whose later rows start no further right
        // than the text on their first row.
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

// The boxes that each arrow starts and ends in, named "DEPTH/NAME". The
// start must be inside a box. The end may be inside a box or within EDGE
// pixels outside its edge.
const EDGE = 1.5;
export function arrowLinks({ frames, arrows }) {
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

// Checks that each call with a `this` has one arrow, and that no other
// arrow exists. The arrow starts in the call's `this` box. It ends in the
// box of the object that gdb says `this` points at. That box is a variable
// or parameter of the call that names the object, or else the unnamed
// object in the call whose memory holds it.
export function checkArrows(shape, stop, where) {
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

// Whether a rectangle of the page lies wholly on the screen.
export const inView = (box, screen) =>
  box.top >= 0 && box.left >= 0 && box.bottom <= screen.height && box.right <= screen.width;

// Returns the functions that step the page. They use the harness's waits
// and terminal reader (page_harness.mjs). SESSION gives the pause's text,
// and PAUSE_KEY is the key that ends the pause.
export function stepDriver({ waitFor, waitForScreen, screen, session }) {
  const driver = {
    // Presses "Passo passo" once the page has the program ready.
    async startStepping(page, { tap = false } = {}) {
      await waitFor(page, () => !document.getElementById("step-start").disabled, null, '"Passo passo"');
      await (tap ? page.tap("#step-start") : page.click("#step-start"));
    },
    // Waits in PAGE for the next thing a learner at stop LAST acts on. That
    // is a later stop with "Passo" enabled, a read (the terminal has the
    // keyboard), or the end. WHAT names the wait in the error if none comes.
    nextToDo: (page, last, what) =>
      waitFor(
        page,
        (next) =>
          document.getElementById("status").textContent ||
          document.activeElement?.classList.contains("xterm-helper-textarea") ||
          (!document.getElementById("step").disabled &&
            Number((document.getElementById("step-said").textContent.match(/^Passo (\d+)/) ?? [])[1]) >=
              next),
        last + 1,
        what,
      ),
    // Answers a read once the terminal has the keyboard. It types the next
    // line of TO_TYPE, or presses the pause key at the pause. It returns the
    // prompt that it answered.
    async answerRead(page, toType) {
      // The terminal may show what the program wrote a little after the read began.
      const lastLine = await waitForScreen(
        page,
        (text) => text.endsWith(session.pause.trimEnd()) || text.endsWith(":"),
        "a prompt or the pause",
      );
      if (lastLine.at(-1) === session.pause.trimEnd()) await page.press(PAUSE_KEY);
      else {
        await page.type(toType.shift());
        await page.press("Enter");
      }
      // Once the read has its line, the keyboard leaves the terminal. If the
      // program runs on to another read, the terminal shows a new prompt
      // instead.
      await waitFor(
        page,
        ([answered, pause]) => {
          const rows = [...document.querySelectorAll(".xterm-rows > div")].map((row) =>
            row.textContent.replace(/\u00a0/g, " ").trimEnd(),
          );
          const shown = rows.filter((row) => row !== "").at(-1) ?? "";
          return (
            !document.activeElement?.classList.contains("xterm-helper-textarea") ||
            document.getElementById("status").textContent ||
            (shown !== answered && (shown.endsWith(":") || shown.endsWith(pause)))
          );
        },
        [lastLine.at(-1), session.pause.trimEnd()],
        "the step to go on after the read",
      );
      return lastLine.at(-1);
    },
  };

  // The console's text once the terminal has drawn all it was given. The
  // terminal takes new output in a task of its own and draws it at the next
  // frame, so this waits two frames and a task.
  async function drawnConsole(page) {
    await page.evaluate(
      () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve))),
        ),
    );
    return (await screen(page)).join("\n");
  }

  // Steps PAGE from the program's first line to its end. It types LINES at
  // the reads and the pause key at the pause. With KEYBOARD, each step is
  // Enter on the focused button, as a learner without a mouse steps. With
  // TAP, each step is a touch tap. At each stop it records the state as the
  // page first shows it, the layout (geometry) and the arrows' boxes. With
  // KEEP_CONSOLE it also records the drawn console. If AT_STOP is given,
  // stepThrough awaits AT_STOP(stops, at) at each stop before it steps on.
  // It returns the stops, the reads (the state at each, and the stop
  // before it) and the final state.
  async function stepThrough(
    page,
    lines,
    { keyboard = false, tap = false, keepConsole = false, atStop = null } = {},
  ) {
    const stops = [];
    const reads = [];
    const toType = [...lines];
    await driver.startStepping(page, { tap });
    let shown = await waitFor(page, () => !document.getElementById("step").disabled, null, "the first stop");
    let last = -1;
    for (;;) {
      await driver.nextToDo(page, last, `a stop, a read or the end after stop ${last}`);
      shown = await state(page);
      if (shown.ended) break;
      if (stopNumber(shown.said) === last + 1 && shown.stepEnabled) {
        last++;
        const shape = await geometry(page);
        const console = keepConsole ? await drawnConsole(page) : null;
        stops.push({ ...shown, console, shape, arrows: arrowLinks(shape) });
        if (atStop) await atStop(stops, last);
        if (keyboard) {
          assert.equal(shown.focus, "step", `at stop ${last}, the keyboard is on "Passo"`);
          await page.press("Enter");
        } else {
          await (tap ? page.tap("#step") : page.click("#step"));
        }
      } else if (shown.focus === "terminal") {
        reads.push({ ...shown, after: last, prompt: await driver.answerRead(page, toType) });
      }
    }
    assert.equal(shown.ended, ENDED);
    return { stops, reads, end: shown };
  }

  // Waits until the page's address names stop AT, and returns it. The
  // address lags behind the stop shown, because the page updates it only
  // every so often.
  const addressAt = (page, at) =>
    waitFor(
      page,
      (at) =>
        [`#passo=${at}`, `#passo=${at}&`].some((start) => location.hash.startsWith(start)) && location.href,
      at,
      `the address of stop ${at}`,
    );

  return { ...driver, drawnConsole, stepThrough, addressAt };
}

// Whether TEXT, a value as the page shows it, equals the value gdb
// printed. Integers and booleans are compared as text. A floating-point
// value is parsed and compared in its own width (float or double). A NaN
// matches by its sign alone, because the program prints only "nan" or
// "-nan".
export function sameValue(text, expected) {
  if ("int" in expected) return text === String(expected.int);
  if ("bool" in expected) return text === String(expected.bool);
  const bytes = Buffer.from(expected.bits, "hex");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const value = expected.size === 4 ? view.getFloat32(0, true) : view.getFloat64(0, true);
  const negative = (bytes.at(-1) & 0x80) !== 0;
  if (Number.isNaN(value)) return text === (negative ? "-nan" : "nan");
  const read = { inf: Infinity, "-inf": -Infinity }[text] ?? Number(text);
  return Object.is(expected.size === 4 ? Math.fround(read) : read, value);
}

// The objects of gdb's stop INDEX that main has declared. An object counts
// once main has passed its line at this stop or at an earlier one. The
// line used is main's own frame's line, because another function of
// main.cpp may be running.
export function declaredObjects(stops, index) {
  const furthest = Math.max(
    ...stops.slice(0, index + 1).map((stop) => stop.calls[0]?.line ?? stop["main.cpp"]),
  );
  return stops[index].objects.filter((object) => object.line < furthest);
}

// Checks the page's objects table at stop INDEX against gdb's objects.
// The rows, their order and their types must match. Each value must equal
// gdb's. A row is marked as changed exactly when its value differs from
// its value at stop LAST (by default the stop before). A null LAST skips
// the changed marks.
export function checkObjects(shown, stops, index, where, last = index - 1) {
  const expected = declaredObjects(stops, index);
  assert.deepEqual(
    shown.map(({ name, type }) => [name, type]),
    expected.map(({ name, type }) => [name, type]),
    `${where}: the objects and their types`,
  );
  const compared = last !== null;
  const before = compared && last >= 0 ? declaredObjects(stops, last) : [];
  for (const [at, object] of expected.entries()) {
    const row = shown[at];
    assert.ok(
      sameValue(row.value, object.value),
      `${where}: ${object.name} is ${row.value}, gdb says ${JSON.stringify(object.value)}`,
    );
    const last = before.find(({ name }) => name === object.name);
    const changed = last !== undefined && JSON.stringify(last.value) !== JSON.stringify(object.value);
    if (compared) assert.equal(row.changed, changed, `${where}: ${object.name} marked as changed`);
  }
}
// Checks the page's calls against gdb's frames: their functions, lines,
// `this` and parameters, with the innermost call marked. It also checks
// that main's table marks exactly the objects that a `this` points at.
export function checkCalls(shown, expected, where) {
  assert.deepEqual(
    shown.calls.map((call) => [call.function, call.at, call.this]),
    expected.calls.map((call) => [call.function, `riga ${call.line}`, call.this]),
    `${where}: the calls, their lines and their this`,
  );
  for (const [at, call] of expected.calls.entries()) {
    const params = shown.calls[at].params;
    assert.deepEqual(
      params.map(({ name }) => name),
      call.params.map(({ name }) => name),
      `${where}: ${call.function}'s parameters`,
    );
    for (const [index, { name, value }] of call.params.entries())
      assert.ok(
        sameValue(params[index].value, value),
        `${where}: ${call.function}'s ${name} is ${params[index].value}, gdb says ${JSON.stringify(value)}`,
      );
  }
  assert.deepEqual(
    shown.calls.map((call) => call.current),
    shown.calls.map((call, index) => (index === shown.calls.length - 1 ? "step" : null)),
    `${where}: the innermost call is the step's`,
  );
  const pointedAt = new Set(expected.calls.map((call) => call.this));
  assert.deepEqual(
    shown.objects.filter((object) => object.pointedAt).map(({ name }) => name),
    shown.objects.filter((object) => pointedAt.has(object.name)).map(({ name }) => name),
    `${where}: the objects that this points at, marked`,
  );
}

// Whether the frame at DEPTH of gdb's stop A is the same call as the one
// at DEPTH of stop B. It is when both stops have the same functions from
// main down to DEPTH. This is sound only for adjacent stops, and the
// callers use it only for those.
export const sameFrame = (a, b, depth) =>
  a.calls.length > depth &&
  a.calls.slice(0, depth + 1).every((call, at) => call.function === b.calls[at].function);

// The picture that gdb's stop INDEX implies. Each frame has these boxes,
// in this order: `this`; the parameters; the variables declared before
// the furthest line the frame has reached, plus any variable that an
// inner call's `this` is building; and an unnamed object ("temporaneo")
// that an inner call's `this` points at in the frame's memory.
export function expectedPicture(stops, index) {
  const stop = stops[index];
  return stop.calls.map((call, depth) => {
    let furthest = call.line;
    for (let at = index - 1; at >= 0 && sameFrame(stops[at], stop, depth); at--)
      furthest = Math.max(furthest, stops[at].calls[depth].line);
    const inner = stop.calls.slice(depth + 1).filter((other) => other.thisAt === depth);
    const built = new Set(inner.map((other) => other.this));
    // An object that an inner constructor is still building holds
    // whatever its memory held before. That differs between machines, so
    // its values are not compared.
    const object = ({ name, type, members, value }, unset = false) => ({
      name,
      type,
      members,
      value: members ? null : value,
      unset,
    });
    return {
      frame: call.function,
      line: call.line,
      boxes: [
        ...(call.this ? [{ name: "this", points: call.this }] : []),
        ...call.params.map((parameter) => object(parameter)),
        ...call.locals
          .filter((local) => local.line < furthest || built.has(local.name))
          .map((local) => object(local, local.line >= furthest)),
        ...inner
          .filter((other) => other.this === "temporaneo")
          .map((other) => ({
            name: "temporaneo",
            type: null,
            members: other.thisMembers,
            value: null,
            unset: true,
          })),
      ],
    };
  });
}

// Checks the picture at gdb's stop INDEX against expectedPicture. The
// frames must be in gdb's order, with their headings, and the innermost
// marked. Each frame's boxes must be in order, with their types and each
// member's value. A `this` box must say what it points at, and that
// object must be marked. A value that changed since stop LAST must say
// what it was.
export function checkPicture(picture, stops, index, where, last = index - 1) {
  const expected = expectedPicture(stops, index);
  assert.deepEqual(
    picture.map(({ frame, heading, current }) => [frame, heading, current]),
    expected.map(({ frame, line }, at) => [
      frame,
      `${frame}, riga ${line}`,
      at === expected.length - 1 ? "step" : null,
    ]),
    `${where}: the picture's calls, in gdb's order, the innermost marked`,
  );
  const compared = last !== null;
  const before = compared && last >= 0 ? expectedPicture(stops, last) : [];
  const pointedAt = new Set(
    stops[index].calls.flatMap((call) => (call.this ? [`${call.thisAt}/${call.this}`] : [])),
  );
  for (const [depth, frame] of expected.entries()) {
    const shown = picture[depth].boxes;
    const at = `${where}, in ${frame.frame}`;
    assert.deepEqual(
      shown.map(({ name }) => name),
      frame.boxes.map(({ name }) => name),
      `${at}: the boxes`,
    );
    const earlier =
      compared && last >= 0 && sameFrame(stops[last], stops[index], depth) ? before[depth].boxes : [];
    for (const [place, box] of frame.boxes.entries()) {
      const drawn = shown[place];
      if (box.points) {
        assert.equal(drawn.said, `this → ${box.points}`, `${at}: what this points at, in words`);
        continue;
      }
      if (box.type) assert.equal(drawn.type, box.type, `${at}: ${box.name}'s type`);
      assert.equal(
        drawn.marked,
        pointedAt.has(`${depth}/${box.name}`),
        `${at}: ${box.name} marked as what this points at`,
      );
      // Before its constructor ran, the object held leftover memory. So
      // the "was" mark of such an object is not checked against gdb.
      const was = earlier.find(({ name }) => name === box.name);
      const parts = box.members ?? [{ name: null, value: box.value }];
      const drawnParts = box.members ? drawn.members : [{ name: null, value: drawn.value, was: drawn.was }];
      assert.deepEqual(
        drawnParts.map(({ name }) => name),
        parts.map(({ name }) => name),
        `${at}: ${box.name}'s members`,
      );
      if (box.unset) continue;
      for (const [member, { name, value }] of parts.entries()) {
        const text = drawnParts[member];
        const label = `${at}: ${box.name}${name ? "." + name : ""}`;
        assert.ok(
          sameValue(text.value, value),
          `${label} is ${text.value}, gdb says ${JSON.stringify(value)}`,
        );
        if (!compared || was?.unset) continue;
        const then =
          was && (was.members ?? [{ name: null, value: was.value }]).find((old) => old.name === name);
        const changed = then !== undefined && JSON.stringify(then.value) !== JSON.stringify(value);
        assert.equal(text.was !== null, changed, `${label} says what it was, if it changed`);
        if (changed)
          assert.ok(
            sameValue(text.was.slice("(era ".length, -1), then.value),
            `${label} was ${text.was}, gdb says ${JSON.stringify(then.value)}`,
          );
      }
    }
  }
}

// Checks the page's list of returned values against gdb's "finish"
// values for the calls in EXPECTED, in order.
export function checkReturned(shown, expected, where) {
  assert.equal(
    shown.length,
    expected.length,
    `${where}: returned ${JSON.stringify(shown)}, gdb ${JSON.stringify(expected)}`,
  );
  for (const [at, { function: name, value }] of expected.entries()) {
    const prefix = `${name} ha restituito `;
    assert.ok(
      shown[at].startsWith(prefix) && sameValue(shown[at].slice(prefix.length), value),
      `${where}: "${shown[at]}", gdb says ${name} returned ${JSON.stringify(value)}`,
    );
  }
}

// Checks the strip's short form of the innermost call,
// "this.member(values)", against gdb's call.
export function checkCallInShort(text, call, where) {
  const name = call.function.split("::").at(-1);
  const head = `${call.this ? call.this + "." : ""}${name}(`;
  assert.ok(
    text.startsWith(head) && text.endsWith(")"),
    `${where}: the strip's call "${text}", gdb's ${head}...)`,
  );
  const values = text.slice(head.length, -1);
  const split = values ? values.split(", ") : [];
  assert.equal(split.length, call.params.length, `${where}: the values in "${text}"`);
  for (const [at, { value }] of call.params.entries())
    assert.ok(
      sameValue(split[at], value),
      `${where}: "${split[at]}" in "${text}", gdb ${JSON.stringify(value)}`,
    );
}

// Checks a case stepped through (as stepThrough returns it) against gdb's
// stops for it. The source lines come from programLines. At each stop it
// checks the marked lines, the strip, what a screen reader hears, the
// picture and its arrows, main's objects, the calls and the returned
// values. At each read it checks that "Passo" is disabled, that main's
// objects are as at the stop before, and that the calls are gdb's there.
// It requires at least two reads. At the end it checks that the marks are
// those of gdb's last stop and that "Passo" is disabled.
export function checkStepped({ stops, reads, end }, gdbStops, { numeroLines, mainLines }) {
  const expected = gdbStops.map(asMarks);
  assert.deepEqual(
    stops.map((stop) => stop.marks),
    expected,
    "the lines marked at each stop, numero.h's and main.cpp's",
  );
  for (const [at, { strip, said, marks }] of stops.entries()) {
    // The strip holds the innermost call in short, then the member's line
    // in numero.h (if any), then main's line.
    const lines = [
      ...(marks["numero.h"]
        ? [`numero.h, riga ${marks["numero.h"]}: ${numeroLines[marks["numero.h"] - 1].trim()}`]
        : []),
      `main.cpp, riga ${marks["main.cpp"]}: ${mainLines[marks["main.cpp"] - 1].trim()}`,
    ];
    checkCallInShort(strip[0], gdbStops[at].calls.at(-1), `at stop ${at}`);
    assert.deepEqual(strip.slice(1), lines, `the strip at stop ${at}`);
    assert.equal(said, `Passo ${at}: ${strip[0]}; ${lines[0]}`, `what a screen reader hears at stop ${at}`);
  }
  for (const [at, stop] of stops.entries()) {
    checkPicture(stop.picture, gdbStops, at, `at stop ${at}`);
    checkArrows(stop.shape, gdbStops[at], `at stop ${at}`);
    checkObjects(stop.objects, gdbStops, at, `at stop ${at}`);
    checkCalls(stop, gdbStops[at], `at stop ${at}`);
    checkReturned(stop.returned, gdbStops[at].returned, `at stop ${at}`);
  }
  for (const read of reads) {
    assert.equal(read.stepEnabled, false, '"Passo" is disabled while the program reads');
    // A read changes none of main's objects until its member returns.
    const rows = (objects) => objects.map(({ name, type, value }) => ({ name, type, value }));
    assert.deepEqual(
      rows(read.objects),
      rows(stops[read.after].objects),
      `at the read after stop ${read.after}, the objects as they were`,
    );
    checkCalls(read, gdbStops[read.after], `at the read after stop ${read.after}`);
  }
  assert.ok(reads.length >= 2, "the reads: at least the first entry and the pause");
  // At the end, the marks are those of gdb's last stop: main's last line,
  // and no member.
  assert.deepEqual(end.marks, expected.at(-1), "the marks once the program has ended");
  assert.ok(!end.stepEnabled, '"Passo" is disabled once the program has ended');
}
