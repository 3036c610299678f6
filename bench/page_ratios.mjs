// Compares the page with its yardstick, a page of the same dialogue with
// bare numbers. It compares their sizes, and the time from opening each
// page until its first prompt is on the screen, in one browser engine. The
// two pages are opened in turn, so that both meet the same machine. The
// ratios should be 1.00 within noise. ENGINE and its browser are given as
// the page's tests take them (page_harness.mjs).
//
//   node page_ratios.mjs --engine ENGINE --browser PATH [--driver PATH]
//       --page PAGE --yardstick PAGE --readme README.md --modules NODE_MODULES [--runs N]
import { mkdtempSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import {
  launchEngine,
  pageWithScript,
  removeScratch,
  waitInPage,
} from "../tests/program/browsers/launch.mjs";
import { pageArguments } from "../tests/program/page_harness.mjs";
import { dialogue, readmeSession } from "../tests/program/readme_session.mjs";

const values = pageArguments({
  yardstick: { type: "string" },
  runs: { type: "string", default: "21" },
});
const PROMPT = dialogue(readmeSession(values.readme)).prompts[0].trimEnd();

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// Each page is opened as a copy of itself that notes, in the page, the
// moment the prompt is on the screen: milliseconds from the start of
// navigation, as the page's own clock gives them.
const watch = (prompt) => {
  const seen = () => {
    const rows = document.querySelector(".xterm-rows");
    if (!window.firstPrompt && rows && rows.textContent.includes(prompt))
      window.firstPrompt = performance.now();
  };
  new MutationObserver(seen).observe(document, { subtree: true, childList: true, characterData: true });
};
// The browser's profile and caches, and the copies, go beside the page, in the build folder.
const scratch = mkdtempSync(join(dirname(resolve(values.page)), "page-ratios-"));
const script = `(${watch})(${JSON.stringify(PROMPT)});`;
const urls = {
  page: pageWithScript(values.page, script, scratch, "page.html"),
  yardstick: pageWithScript(values.yardstick, script, scratch, "yardstick.html"),
};

const { engine, browser: executable, driver, modules } = values;
const browser = await launchEngine({ engine, browser: executable, driver, modules, scratch });
async function firstPrompt(which) {
  const page = await browser.open(urls[which], { phone: false });
  return waitInPage(page, () => window.firstPrompt, null, `the prompt in ${which}`);
}

const times = { page: [], yardstick: [] };
const runs = Number(values.runs);
try {
  // One of each first, unmeasured: the browser's own start is in no page's time.
  await firstPrompt("page");
  await firstPrompt("yardstick");
  for (let run = 0; run < runs; run++) {
    // One line that rewrites itself on a terminal, and a line a run in a log.
    const line = `page_ratios (${engine}): run ${run + 1} of ${runs}`;
    process.stderr.write(process.stderr.isTTY ? `\r${line}` : `${line}\n`);
    // Alternating which goes first, so that neither always follows the other.
    const order = run % 2 ? ["yardstick", "page"] : ["page", "yardstick"];
    for (const which of order) times[which].push(await firstPrompt(which));
  }
  if (process.stderr.isTTY) process.stderr.write("\n");
} finally {
  await browser.close();
  removeScratch(scratch);
}

const size = { page: statSync(values.page).size, yardstick: statSync(values.yardstick).size };
const line = (what, page, yardstick, unit) =>
  `${what.padEnd(20)} ${String(page).padStart(10)} ${String(yardstick).padStart(10)} ${unit.padEnd(6)} ${(page / yardstick).toFixed(3)}`;
console.log(browser.description);
console.log(`${"".padEnd(20)} ${"Numero<T>".padStart(10)} ${"bare".padStart(10)} ${"".padEnd(6)} ratio`);
console.log(line("page size", size.page, size.yardstick, "bytes"));
const [page, yardstick] = [median(times.page), median(times.yardstick)];
console.log(line("to the first prompt", page.toFixed(1), yardstick.toFixed(1), "ms"));
// Each run's two openings make a pair. The spread of the pairs' ratios
// shows how far the machine's noise alone moves the time ratio.
const ratios = times.page.map((time, run) => time / times.yardstick[run]).sort((a, b) => a - b);
const quarter = (at) => ratios[Math.floor(at * (ratios.length - 1))].toFixed(3);
console.log(
  `(medians of ${runs} openings of each; the pairs' ratios spread from ${quarter(0.25)} to ${quarter(0.75)} ` +
    `in their middle half: the time is for the record, as the machine may be busy)`,
);
