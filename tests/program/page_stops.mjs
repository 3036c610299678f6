// What the page shows at a stop, and how a test steps it, against gdb's
// stops (gdb_steps.py): shared by the tests that step the page (step_test.mjs,
// controls_test.mjs). A check's LAST is the stop shown before, whose values
// a value that changed is held to; -1 for none, and null where the stop
// before is not one of gdb's stops in the list (a control that passed
// over steps), so that whether a value says it changed is not checked.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// The arguments that a test stepped against gdb takes besides the page's
// (page_harness.mjs): how gdb_steps.py builds the native program, and
// where it keeps its answers.
export const ORACLE_OPTIONS = {
  compiler: { type: "string" },
  standard: { type: "string" },
  main: { type: "string" },
  "source-dir": { type: "string" },
  "oracle-cache": { type: "string" },
};

// What gdb_steps.py answers, for the native build VALUES name, given ARGS
// (its --entries, --commands, --breakpoint-lines).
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

// The lines a stop of gdb's marks, by file.
export const asMarks = (stop) => ({ "numero.h": stop["numero.h"], "main.cpp": stop["main.cpp"] });

// The page's state: the line each code view marks (by its file), the
// strip's lines, the last stop's words, and what has the keyboard.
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

// How a test steps the page, with the harness's waits (page_harness.mjs),
// the session whose pause it ends, and the key it ends it with.
export function stepDriver({ waitFor, waitForScreen, session }, pauseKey) {
  return {
    // "Passo passo", once the page has the program ready.
    async startStepping(page, { tap = false } = {}) {
      await waitFor(page, () => !document.getElementById("step-start").disabled, null, '"Passo passo"');
      await (tap ? page.tap("#step-start") : page.click("#step-start"));
    },
    // Waits in PAGE for what a learner stepping from stop LAST acts on: a
    // later stop said with "Passo" enabled, a read (the terminal has the
    // keyboard), or the end. WHAT names it if none comes.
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
    // At a read, once the terminal has taken the keyboard: the next of
    // TO_TYPE typed, or a key at the pause. The prompt it was typed at.
    async answerRead(page, toType) {
      // The terminal may show what the program wrote a little after the read began.
      const lastLine = await waitForScreen(
        page,
        (text) => text.endsWith(session.pause.trimEnd()) || text.endsWith(":"),
        "a prompt or the pause",
      );
      if (lastLine.at(-1) === session.pause.trimEnd()) await page.press(pauseKey);
      else {
        await page.type(toType.shift());
        await page.press("Enter");
      }
      // Once the read has its line, the keyboard leaves the terminal again,
      // or, where the program runs on to another read, the terminal shows
      // its prompt.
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
}

// Whether TEXT, a value as the page shows it, is the value gdb printed: a
// whole number as it is, a floating one compared as a value of its own
// type (NaN by its sign alone, as the program prints it).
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

// The objects a stop of gdb's shows, once main has gone on past each one's
// declaration: past its line, at this stop or one before it (main's own
// line, as another function of main.cpp may be running).
export function declaredObjects(stops, index) {
  const furthest = Math.max(
    ...stops.slice(0, index + 1).map((stop) => stop.calls[0]?.line ?? stop["main.cpp"]),
  );
  return stops[index].objects.filter((object) => object.line < furthest);
}

// The page's table at a stop against gdb's objects at that stop: the same
// rows, in the order main declares them, the same types and values, and a
// mark on each value that differs from the last shown: at the stop LAST
// (the one before, in steps), or none.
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
// The page's calls against gdb's frames, and the objects that `this`
// points at marked in main's table.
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

// Whether the frame at DEPTH of gdb's stop A is the one at DEPTH of B:
// the same calls down to it. Only stops next to each other are held to it.
export const sameFrame = (a, b, depth) =>
  a.calls.length > depth &&
  a.calls.slice(0, depth + 1).every((call, at) => call.function === b.calls[at].function);

// The picture gdb's stop INDEX of STOPS gives: for each frame, its boxes
// in order: `this`, the parameters, the variables declared before the
// line it has gone furthest to, or that an inner call's `this` is
// building, and an object with no name that an inner call's `this`
// points at in its memory.
export function expectedPicture(stops, index) {
  const stop = stops[index];
  return stop.calls.map((call, depth) => {
    let furthest = call.line;
    for (let at = index - 1; at >= 0 && sameFrame(stops[at], stop, depth); at--)
      furthest = Math.max(furthest, stops[at].calls[depth].line);
    const inner = stop.calls.slice(depth + 1).filter((other) => other.thisAt === depth);
    const built = new Set(inner.map((other) => other.this));
    // An object that a constructor inside is building holds what its
    // memory held before, which differs from one machine to another: its
    // values are not compared.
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

// The picture at gdb's stop INDEX: the calls' boxes in gdb's order, with
// their headings, the innermost marked; in each, gdb's boxes in order,
// each with its type and each member's value, a float compared as a
// float; `this` saying what it points at, and that object marked; and a
// value that changed since the stop before (LAST) saying what it was.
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
      // Before its constructor ran, what it held was not the program's:
      // whether it says it changed is not held to gdb's.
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

// What returned, as the page lists it, against gdb's "finish" values for
// the calls that returned in EXPECTED, in order.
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

// The innermost call as the strip says it in short: this.member(values).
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
