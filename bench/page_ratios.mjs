// The page against its yardstick, a page of the same dialogue with bare
// numbers: their sizes, and the time from opening each until its first
// prompt is on the screen, in Chromium, each page opened in turn so that
// both meet the same machine. The ratios should be 1.00 within noise.
//
//   node page_ratios.mjs --page PAGE --yardstick PAGE --modules NODE_MODULES [--chromium PATH] [--runs N]
import { statSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: {
    page: { type: "string" },
    yardstick: { type: "string" },
    modules: { type: "string" },
    chromium: { type: "string", default: "chromium" },
    runs: { type: "string", default: "21" },
  },
});
const { chromium } = await import(pathToFileURL(join(values.modules, "playwright-core", "index.mjs")).href);
const PROMPT = "inserisci il valore di a1 :";

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// Milliseconds from the start of navigation until the prompt is on the screen.
async function firstPrompt(browser, path) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path).href, { waitUntil: "commit" });
  await page.waitForFunction(
    (prompt) => [...document.querySelectorAll(".xterm-rows > div")].some((row) => row.textContent.includes(prompt)),
    PROMPT,
    { polling: "raf", timeout: 20000 },
  );
  const shown = await page.evaluate(() => performance.now());
  await page.close();
  return shown;
}

const browser = await chromium.launch({
  executablePath: values.chromium,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const times = { page: [], yardstick: [] };
const runs = Number(values.runs);
// One of each first, unmeasured: the browser's own start is in no page's time.
await firstPrompt(browser, values.page);
await firstPrompt(browser, values.yardstick);
for (let run = 0; run < runs; run++) {
  process.stderr.write(`\rpage_ratios: run ${run + 1} of ${runs}`);
  // Alternating which goes first, so that neither always follows the other.
  const order = run % 2 ? ["yardstick", "page"] : ["page", "yardstick"];
  for (const which of order) times[which].push(await firstPrompt(browser, values[which]));
}
process.stderr.write("\n");
await browser.close();

const size = { page: statSync(values.page).size, yardstick: statSync(values.yardstick).size };
const line = (what, page, yardstick, unit) =>
  `${what.padEnd(20)} ${String(page).padStart(10)} ${String(yardstick).padStart(10)} ${unit.padEnd(6)} ${(page / yardstick).toFixed(3)}`;
console.log(`${"".padEnd(20)} ${"Numero<T>".padStart(10)} ${"bare".padStart(10)} ${"".padEnd(6)} ratio`);
console.log(line("page size", size.page, size.yardstick, "bytes"));
const [page, yardstick] = [median(times.page), median(times.yardstick)];
console.log(line("to the first prompt", page.toFixed(1), yardstick.toFixed(1), "ms"));
// Each run's two openings make a pair: the spread of the pairs' ratios says
// how far the machine's noise alone moves the time ratio.
const ratios = times.page.map((time, run) => time / times.yardstick[run]).sort((a, b) => a - b);
const quarter = (at) => ratios[Math.floor(at * (ratios.length - 1))].toFixed(3);
console.log(
  `(medians of ${runs} openings of each; the pairs' ratios spread from ${quarter(0.25)} to ${quarter(0.75)} ` +
    `in their middle half: the time is for the record, as the machine may be busy)`,
);
