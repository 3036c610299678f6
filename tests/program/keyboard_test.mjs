// The page as a phone's or tablet's own keyboard types it, in one engine:
// the README's session typed in each way of soft_keyboards.mjs, run after
// run in the same page, must give the README's session each time, with a
// key at the pause that ends the program unechoed. Each way is typed
// through the driver's own soft keyboard where it has one (Chromium's), and
// elsewhere as the same events replayed in the page.
//
// A race shows at a machine's speed, where edits come closer together than
// any timer of the page's: a reading that drops or doubles a character then
// fails one run or another, so there are many runs. At a thumb's speed each
// edit comes alone, which is the same every run; a few runs show whatever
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

// A thumb: a step every tenth of a second, time enough for any timer of
// the page's to run between two. A machine: no wait at all, and
// consecutive edits handed over together.
const SPEEDS = [
  { name: "at a thumb's speed", gapMs: 100, runs: Number(values["thumb-runs"]) },
  { name: "at a machine's speed", gapMs: 0, runs: Number(values.runs) },
];

// The steps: the edits through the driver's own soft keyboard, or else
// replayed in the page.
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

// Consecutive edits as one group; each key or paste alone.
function grouped(steps) {
  const groups = [];
  for (const step of steps) {
    const last = groups.at(-1);
    if (last && isEdit(step) && isEdit(last[0])) last.push(step);
    else groups.push([step]);
  }
  return groups;
}

// Each entry typed once its prompt is there: no tap is aimed in a run, so
// nothing waits for the page's views to follow the prompt.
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

// Where the cursor's row is, and how wide the page is, on the screen.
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
