// Tests typing with a phone's or tablet's soft keyboard, in one engine.
// The test types the README's session in each way that soft_keyboards.mjs
// lists, run after run in the same page. Each run must show the README's
// session, and a key at the pause must end the program unechoed. Where the
// driver has its own soft keyboard (Chromium's), the test types through
// it. Elsewhere it replays the same events in the page.
//
// At a machine's speed, edits come closer together than any of the page's
// timers, so races show. A read that drops or doubles a character then
// fails some run, so there are many runs. At a thumb's speed, each edit
// comes alone, which is the same in every run. A few runs check what
// depends on that.
//
//   node keyboard_test.mjs ARGUMENTS (page_harness.mjs)
//       [--runs N]         runs at a machine's speed (10)
//       [--thumb-runs N]   runs at a thumb's speed (2)
import assert from "node:assert/strict";
import { test } from "node:test";
import { PHONE, PHONE_WITH_KEYBOARD } from "./browsers/launch.mjs";
import { ENDED, pageArguments, pageHarness, paste, sleep } from "./page_harness.mjs";
import { WAYS, isEdit, replay } from "./soft_keyboards.mjs";

const values = pageArguments({
  runs: { type: "string", default: "10" },
  "thumb-runs": { type: "string", default: "2" },
});
const { session, open, screen, shows, promptShown, prompted, status, ended } = pageHarness(values);

// At a thumb's speed, steps come a tenth of a second apart, so any of the
// page's timers can run between two. At a machine's speed, there is no
// wait, and consecutive edits are sent together.
const SPEEDS = [
  { name: "at a thumb's speed", gapMs: 100, runs: Number(values["thumb-runs"]) },
  { name: "at a machine's speed", gapMs: 0, runs: Number(values.runs) },
];

// Types STEPS through the driver's own soft keyboard, or else replays
// them in the page.
async function typeSteps(page, steps, { gapMs }) {
  const edits = page.softKeyboard ?? ((steps) => page.evaluate(replay, steps));
  const groups = gapMs ? steps.map((step) => [step]) : grouped(steps);
  for (const group of groups) {
    const [step] = group;
    if (!isEdit(step)) await (step.paste === undefined ? page.press(step.press) : paste(page, step.paste));
    else await edits(group);
    if (gapMs) await sleep(gapMs);
  }
}

// Groups consecutive edits together; each key or paste is a group of its own.
function grouped(steps) {
  const groups = [];
  for (const step of steps) {
    const last = groups.at(-1);
    if (last && isEdit(step) && isEdit(last[0])) last.push(step);
    else groups.push([step]);
  }
  return groups;
}

// Types each entry once its prompt is shown. No run aims a tap, so the
// test need not wait for the page's views to follow the prompt.
async function typeSession(page, way, speed) {
  for (const [index, entry] of session.entries.entries()) {
    await promptShown(page, session.prompts[index]);
    await typeSteps(page, way.entry(entry), speed);
  }
  await shows(page, session.pause);
  await typeSteps(page, way.pause, speed);
  await ended(page);
}

for (const way of WAYS) {
  test(way.name, async () => {
    const page = await open({ phone: PHONE });
    await prompted(page, session.prompts[0]);
    await page.tap("#terminal");
    let started = false;
    for (const speed of SPEEDS) {
      for (let run = 1; run <= speed.runs; run++) {
        const which = `${speed.name}, run ${run} of ${speed.runs}`;
        if (started) await page.click("#again");
        started = true;
        await typeSession(page, way, speed).catch((error) => {
          error.message = `${which}: ${error.message}`;
          throw error;
        });
        assert.equal(await status(page), ENDED, which);
        assert.deepEqual(await screen(page), session.lines, which);
      }
    }
  });
}

// The cursor's row on the screen, and the page's width.
const cursorRow = (page) =>
  page.evaluate(() => {
    const { top, bottom } = document.querySelector(".xterm-cursor").getBoundingClientRect();
    return {
      top,
      bottom,
      height: window.innerHeight,
      width: document.documentElement.clientWidth,
      page: document.documentElement.scrollWidth,
    };
  });

test(`with the keyboard up (${PHONE_WITH_KEYBOARD.width} by ${PHONE_WITH_KEYBOARD.height}), the line being typed stays on the screen`, async () => {
  const page = await open({ phone: PHONE_WITH_KEYBOARD });
  await prompted(page, session.prompts[0]);
  await page.tap("#terminal");
  const [way] = WAYS;
  const [speed] = SPEEDS;
  for (const [index, entry] of session.entries.entries()) {
    await prompted(page, session.prompts[index]);
    const [first, ...rest] = way.entry(entry);
    await typeSteps(page, [first], speed);
    const shown = await cursorRow(page);
    const where = `at ${JSON.stringify(session.prompts[index])}`;
    assert.ok(
      shown.top >= 0 && shown.bottom <= shown.height,
      `${where}, the cursor's row is at ${shown.top} to ${shown.bottom} pixels, on a screen ${shown.height} tall`,
    );
    assert.ok(
      shown.page <= shown.width,
      `${where}, the page is ${shown.page} pixels wide, on ${shown.width}`,
    );
    await typeSteps(page, rest, speed);
  }
});
