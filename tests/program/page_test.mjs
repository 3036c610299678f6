// The page in a real browser, as a learner meets it: Chromium, driven by
// playwright-core, opens numero.html straight from disk, and each test
// types at the terminal as a person would and reads what the screen shows.
//
//   node page_test.mjs --page numero.html --readme README.md --modules NODE_MODULES [--chromium PATH]
//       [--screenshot PNG]   the page after the README's session, as a picture
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: {
    page: { type: "string" },
    readme: { type: "string" },
    modules: { type: "string" },
    chromium: { type: "string", default: "chromium" },
    screenshot: { type: "string" },
  },
});
const { chromium } = await import(pathToFileURL(join(values.modules, "playwright-core", "index.mjs")).href);
const pageUrl = pathToFileURL(values.page).href;

// Only a guard against a hang; no test depends on how long a step takes.
const HANG_GUARD_MS = 20000;
// How long a wait must last to count as waiting.
const STILL_WAITING_MS = 1500;

const ENDED = "Il programma è terminato con stato 1.";

// The README's session, as a terminal shows it: tabs as the blanks they stand for.
function readmeSession() {
  const lines = readFileSync(values.readme, "utf8").split("\n");
  const start = lines.indexOf("<!-- test: session -->") + 2;
  const end = lines.indexOf("```", start);
  return lines.slice(start, end).map((line) => line.replace(/\t/g, (_, at) => " ".repeat(8 - (at % 8))));
}

// The dialogue's texts, as that session shows them (session_test holds it
// to the native program): the title, the four prompts, and the pause.
const SESSION = readmeSession();
const TITLE = SESSION.find((line) => line.trim()).trim();
const [PROMPT_A1, PROMPT_B1, PROMPT_A2, PROMPT_B2] = SESSION.filter((line) => line.includes(" : ")).map(
  (line) => line.slice(0, line.indexOf(" : ") + 3),
);
const PAUSE = SESSION.at(-1);

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: values.chromium,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
});
after(async () => {
  await browser?.close();
});

async function open(init) {
  const context = await browser.newContext();
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const fetched = [];
  page.on("request", (request) => {
    if (!request.url().startsWith("file:") && !request.url().startsWith("data:")) fetched.push(request.url());
  });
  await page.goto(pageUrl);
  page.fetched = fetched;
  return page;
}

// What the terminal's screen shows, a line each, without the blanks that end them.
async function screen(page) {
  const rows = await page.$$eval(".xterm-rows > div", (divs) => divs.map((div) => div.textContent));
  const lines = rows.map((row) => row.replace(/\u00a0/g, " ").trimEnd());
  while (lines.length && lines.at(-1) === "") lines.pop();
  return lines;
}

async function waitForScreen(page, condition, what) {
  const deadline = Date.now() + HANG_GUARD_MS;
  for (;;) {
    const lines = await screen(page);
    if (condition(lines.join("\n"))) return lines;
    if (Date.now() > deadline) assert.fail(what + ", but the screen shows:\n" + lines.join("\n"));
    await page.waitForTimeout(50);
  }
}
const shows = (page, text) => waitForScreen(page, (shown) => shown.includes(text), "the screen shows " + JSON.stringify(text));
const count = (text, part) => text.split(part).length - 1;
// A prompt has appeared for the nth time, with nothing typed after it yet.
const prompted = (page, prompt, times = 1) =>
  waitForScreen(page, (shown) => count(shown, prompt.trimEnd()) >= times && shown.trimEnd().endsWith(prompt.trimEnd()), "the prompt " + JSON.stringify(prompt));

async function status(page) {
  return (await page.textContent("#status")).trim();
}

// Enter at each prompt, each once the prompt is on the screen.
async function typeSession(page, entries) {
  const prompts = [PROMPT_A1, PROMPT_B1, PROMPT_A2, PROMPT_B2];
  for (const [index, entry] of entries.entries()) {
    await prompted(page, prompts[index]);
    await page.keyboard.type(entry);
    await page.keyboard.press("Enter");
  }
}

async function endPause(page, key = "k") {
  await shows(page, PAUSE);
  await page.keyboard.press(key);
  await page.waitForFunction(() => document.getElementById("status").textContent !== "", null, { timeout: HANG_GUARD_MS });
}

test("the README's session, typed key by key, shows what the native program shows, and the pause waits for a key", async () => {
  const page = await open();
  await typeSession(page, ["10", "4", "2.5", "7"]);
  const atPause = await shows(page, PAUSE);
  await page.waitForTimeout(STILL_WAITING_MS);
  assert.equal(await status(page), "", "the program still waits at the pause");
  assert.deepEqual(await screen(page), atPause, "nothing more is shown while the pause waits");
  await page.keyboard.press("k");
  await page.waitForFunction(() => document.getElementById("status").textContent !== "", null, { timeout: HANG_GUARD_MS });
  assert.equal(await status(page), ENDED);
  assert.deepEqual(await screen(page), SESSION, "the key is not echoed");
  assert.deepEqual(page.fetched, [], "nothing is fetched");
  if (values.screenshot) await page.screenshot({ path: values.screenshot, fullPage: true });
});

test("each prompt is on the screen before its read waits, and a line goes to the program only on Enter", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  // A blank ends the first number: a program that had the line would go on.
  await page.keyboard.type("10 4");
  await page.waitForTimeout(STILL_WAITING_MS);
  const shown = (await screen(page)).join("\n");
  assert.ok(shown.endsWith(PROMPT_A1 + "10 4"), "the typed characters are echoed");
  assert.ok(!shown.includes(PROMPT_B1.trimEnd()), "before Enter, the program has not had the line");
  await page.keyboard.press("Enter");
  await prompted(page, PROMPT_A2);
});

test("Backspace edits the line before it is handed over", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  await page.keyboard.type("19");
  await page.keyboard.press("Backspace");
  await page.keyboard.type("0");
  await page.keyboard.press("Enter");
  for (const [prompt, entry] of [[PROMPT_B1, "4"], [PROMPT_A2, "2.5"], [PROMPT_B2, "7"]]) {
    await prompted(page, prompt);
    await page.keyboard.type(entry);
    await page.keyboard.press("Enter");
  }
  await shows(page, "ris1 = a1 / b1 -> 2.5");
  assert.ok((await screen(page)).includes(PROMPT_A1 + "10"));
});

// As in a Linux terminal: what each line leaves the next reads.
const ENTRIES = [
  { name: "two numbers on one line", lines: ["10 4", "2.5", "7"], quotient: "2.5", comparison: "a2 < b2" },
  { name: "a decimal comma", lines: ["2,5"], quotient: "inf", comparison: "a2 == b2" },
  { name: "a word", lines: ["ciao"], quotient: /-?nan/, comparison: "a2 == b2" },
];
for (const { name, lines, quotient, comparison } of ENTRIES) {
  test(name, async () => {
    const page = await open();
    for (const line of lines) {
      await waitForScreen(page, (shown) => shown.trimEnd().endsWith(":"), "a prompt");
      await page.keyboard.type(line);
      await page.keyboard.press("Enter");
    }
    const shown = (await shows(page, PAUSE)).join("\n");
    const result = shown.match(/ris1 = a1 \/ b1 -> (\S+)/)[1];
    if (quotient instanceof RegExp) assert.match(result, quotient);
    else assert.equal(result, quotient);
    assert.ok(shown.includes(comparison), comparison);
    await endPause(page);
    assert.equal(await status(page), ENDED);
  });
}

test("Ctrl-D at the first prompt ends the input: no more waits, then the pause", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  await page.keyboard.press("Control+D");
  const shown = (await shows(page, PAUSE)).join("\n");
  assert.ok(shown.includes(PROMPT_B2.trimEnd()) && shown.includes("a2 == b2"));
  await endPause(page, "Enter");
  assert.equal(await status(page), ENDED);
});

test("a pasted session runs as if typed", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/plain", "10\n4\n2.5\n7\n");
    document.querySelector(".xterm-helper-textarea").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data }));
  });
  await shows(page, "a2 < b2");
  await endPause(page);
  assert.equal(await status(page), ENDED);
});

test("the terminal has the focus when the page opens, and a screen reader can read it", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  assert.ok(await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea")), "focus");
  // The tree that screen readers read follows the screen in its own time.
  await page.waitForFunction(
    (title) => document.querySelector(".xterm-accessibility-tree")?.textContent.includes(title),
    TITLE,
    { timeout: HANG_GUARD_MS },
  );
});

test("after the end it offers to run again, and runs again", async () => {
  const page = await open();
  await typeSession(page, ["1", "3", "5", "5"]);
  await endPause(page);
  await page.click("#again");
  await prompted(page, PROMPT_A1);
  assert.equal(await status(page), "");
  assert.ok(!(await screen(page)).join("\n").includes(PAUSE), "a fresh screen");
});

// A browser without what the page needs, and a program it cannot start:
// either way the page says so, rather than stay blank.
const CANNOT_RUN = [
  { name: "no DecompressionStream", init: () => delete globalThis.DecompressionStream, says: /non può eseguire il programma/ },
  {
    name: "a program that will not start",
    init: () => (WebAssembly.instantiate = () => Promise.reject(new Error("import missing"))),
    says: /non può essere eseguito qui: import missing/,
  },
];
for (const { name, init, says } of CANNOT_RUN) {
  test("a page that cannot run the program says so: " + name, async () => {
    const page = await open(init);
    await page.waitForSelector("#unsupported", { state: "visible", timeout: HANG_GUARD_MS });
    assert.match(await page.textContent("#unsupported"), says);
    assert.ok(!(await page.isVisible("#terminal")), "no terminal that would wait for nothing");
  });
}
