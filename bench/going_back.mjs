// Going back through a run, against going on: in one browser engine, the
// page takes the README's session a step at a time to its end, each live
// "Passo" timed until its stop's words are said and the frame after them
// drawn; then, RUNS times each, "Indietro" from the last stop, and the
// slider moved from the last stop to the first, each timed until its stop
// is shown (its words said, and the console as it was there) and the frame
// after it drawn. Going back should be no slower than
// a step: the ratios to "Passo" say by how much, in the same run.
// ENGINE and its browser are as the page's tests take them (page_harness.mjs).
//
//   node going_back.mjs --engine ENGINE --browser PATH [--driver PATH]
//       --page PAGE --modules NODE_MODULES [--runs N]
import { mkdtempSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import {
  launchEngine,
  pageWithScript,
  removeScratch,
  waitInPage,
} from "../tests/program/browsers/launch.mjs";
import { pageArguments } from "../tests/program/page_harness.mjs";
import { casesNamed, linesOf } from "../tests/program/dialogue_cases.mjs";

const values = pageArguments({ runs: { type: "string", default: "21" } });
const runs = Number(values.runs);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// In the page: ACT (a click on a button, or the slider moved) timed until
// the stop whose words begin with SAID is shown, its console ROWS if given,
// and the frame after it is drawn: { ms }; or, untimed, { read: true } if
// the program waits for the console first, { ended: true } if it ends.
const timer = () => {
  const rows = () => document.querySelector(".xterm-rows").textContent;
  window.consoleRows = rows;
  window.timed = (act, said, expected) =>
    new Promise((resolve) => {
      const start = performance.now();
      const shown = () =>
        document.getElementById("step-said").textContent.startsWith(said) &&
        (expected === null || rows() === expected);
      let done = false;
      const stop = () => {
        done = true;
        observer.disconnect();
      };
      const finish = (result) => {
        stop();
        resolve(result);
      };
      const check = () => {
        if (done) return;
        if (shown()) {
          // The time at the frame after the stop is shown.
          stop();
          requestAnimationFrame(() => resolve({ ms: performance.now() - start }));
        } else if (act === "step" && document.activeElement?.classList.contains("xterm-helper-textarea"))
          finish({ read: true });
        else if (act === "step" && document.getElementById("status").textContent) finish({ ended: true });
        else requestAnimationFrame(check);
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      const slider = document.getElementById("stop");
      if (act === "back") document.getElementById("back").click();
      else if (act === "step") document.getElementById("step").click();
      else {
        slider.value = String(act);
        slider.dispatchEvent(new Event("input", { bubbles: true }));
      }
      requestAnimationFrame(check);
    });
};

const scratch = mkdtempSync(join(dirname(resolve(values.page)), "going-back-"));
const url = pageWithScript(values.page, `(${timer})();`, scratch, "page.html");
const { engine, browser: executable, driver, modules } = values;
const browser = await launchEngine({ engine, browser: executable, driver, modules, scratch });
const times = { step: [], back: [], slider: [] };
const wait = (page, condition, argument, what) => waitInPage(page, condition, argument, what, 20000);
const progress = (line) => process.stderr.write(process.stderr.isTTY ? `\r${line}` : `${line}\n`);
try {
  const page = await browser.open(url, { phone: false });
  await wait(page, () => !document.getElementById("step-start").disabled, null, '"Passo passo"');
  await page.click("#step-start");
  await wait(page, () => !document.getElementById("step").disabled, null, "the first stop");
  // On to the end: at a read, the next entry typed, or a key at the pause.
  const toType = linesOf(casesNamed(["the README's session"])[0]);
  const stops = [];
  for (let stop = 1; ; stop++) {
    stops.push(
      await page.evaluate(() => [document.getElementById("step-said").textContent, window.consoleRows()]),
    );
    progress(`going_back (${engine}): stop ${stop}`);
    const { ms, ended } = await page.evaluate(
      ([said]) => window.timed("step", said, null),
      [`Passo ${stop}:`],
    );
    if (ended) break;
    if (ms !== undefined) {
      times.step.push(ms);
      continue;
    }
    if (toType.length) {
      await page.type(toType.shift());
      await page.press("Enter");
    } else await page.press("k");
    const next = await wait(
      page,
      (said) =>
        document.getElementById("status").textContent ||
        (!document.getElementById("step").disabled &&
          document.getElementById("step-said").textContent.startsWith(said)),
      `Passo ${stop}:`,
      "the stop after the read",
    );
    if (typeof next === "string" && next.startsWith("Il programma")) break;
  }
  const last = stops.length - 1;
  for (let run = 0; run < runs; run++) {
    progress(`going_back (${engine}): run ${run + 1} of ${runs}`);
    const back = await page.evaluate(([said, rows]) => window.timed("back", said, rows), stops[last - 1]);
    times.back.push(back.ms);
    await page.evaluate(([at, said, rows]) => window.timed(at, said, rows), [last, ...stops[last]]);
    const slid = await page.evaluate(([said, rows]) => window.timed(0, said, rows), stops[0]);
    times.slider.push(slid.ms);
    await page.evaluate(([at, said, rows]) => window.timed(at, said, rows), [last, ...stops[last]]);
  }
  if (process.stderr.isTTY) process.stderr.write("\n");
} finally {
  await browser.close();
  removeScratch(scratch);
}

const step = median(times.step);
console.log(browser.description);
console.log(`${"".padEnd(34)} ${"median ms".padStart(10)} ratio to "Passo"`);
for (const [what, list] of [
  [`"Passo", each live step (${times.step.length})`, times.step],
  [`"Indietro" from the last stop (${times.back.length})`, times.back],
  [`the slider, last to first (${times.slider.length})`, times.slider],
])
  console.log(
    `${what.padEnd(34)} ${median(list).toFixed(1).padStart(10)} ${(median(list) / step).toFixed(3)}`,
  );
console.log("(the time is for the record, as the machine may be busy)");
