// Shared code for the page's tests. It parses the options that every page
// test takes. It starts one browser engine, through its driver in
// browsers/, and opens numero.html in it. It reads the README's session,
// which is the oracle for the dialogue's texts. It reads the terminal's
// screen and waits on it.
//
// ENGINE names a driver, browsers/ENGINE.mjs. platforms.txt lists the
// engines. The configure step passes each engine it finds its browser and
// driver.
//
//   node TEST.mjs --engine ENGINE --browser PATH [--driver PATH]
//       --page numero.html --readme README.md --modules NODE_MODULES [OPTIONS of the test's own]
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { after, before } from "node:test";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { casesNamed, linesOf } from "./dialogue_cases.mjs";
import { launchEngine, pageWithScript, removeScratch, waitInPage } from "./browsers/launch.mjs";
import { dialogue, readmeSession } from "./readme_session.mjs";

export function pageArguments(options = {}) {
  return parseArgs({
    options: {
      engine: { type: "string" },
      browser: { type: "string" },
      driver: { type: "string" },
      page: { type: "string" },
      readme: { type: "string" },
      modules: { type: "string" },
      ...options,
    },
  }).values;
}

// This timeout only guards against a hang. No test depends on how long a
// step takes.
export const HANG_GUARD_MS = 20000;

export const ENDED = "Il programma è terminato con stato 1.";

// The page's Content-Security-Policy, as a <meta> element in its head.
const POLICY = /<meta http-equiv="Content-Security-Policy"[^>]*>\n/;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Moves the #stop slider to stop AT and fires "input", as a hand or a key does.
export const slideTo = (page, at) =>
  page.evaluate((at) => {
    const slider = document.getElementById("stop");
    slider.value = String(at);
    slider.dispatchEvent(new Event("input", { bubbles: true }));
  }, at);

// Returns what the clipboard holds. It pastes with Control+V into a text
// field that the test adds to the page.
export async function clipboard(page) {
  await page.evaluate(() => document.body.appendChild(document.createElement("textarea")).focus());
  await page.press("Control+V");
  return page.evaluate(() => document.querySelector("body > textarea").value);
}

// Pastes TEXT into the terminal. If the driver has its own page.paste, it
// uses that. Otherwise it fires the events of a paste at the terminal's
// text field. If the page does not cancel them, it then inserts the text
// into the field, as the browser would.
export async function paste(page, text) {
  if (page.paste) return page.paste(text);
  await page.evaluate((text) => {
    const field = document.querySelector(".xterm-helper-textarea");
    const data = new DataTransfer();
    data.setData("text/plain", text);
    if (!field.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, cancelable: true }))) return;
    const init = { inputType: "insertFromPaste", dataTransfer: data, bubbles: true };
    if (!field.dispatchEvent(new InputEvent("beforeinput", { ...init, cancelable: true }))) return;
    field.setRangeText(text, field.selectionStart, field.selectionEnd, "end");
    field.dispatchEvent(new InputEvent("input", init));
  }, text);
}

// Starts one browser for all the tests of this process, before the first
// test, and closes it after the last. Its profiles, its caches and the
// page copies made for a test go in a scratch folder beside the page, in
// the build folder.
export function pageHarness(values) {
  const scratch = mkdtempSync(join(dirname(resolve(values.page)), "page-test-"));
  let browser;
  before(async () => {
    const { engine, browser: executable, driver, modules } = values;
    browser = await launchEngine({ engine, browser: executable, driver, modules, scratch });
    console.log("# " + browser.description);
  });
  after(async () => {
    await browser?.close();
    removeScratch(scratch);
  });

  const session = readmeSession(values.readme);
  const { title, prompts, pause } = dialogue(session);
  const entries = linesOf(casesNamed(["the README's session"])[0]);

  // Opens the page in a desktop window (of size DESKTOP, if given) or on a
  // phone's screen of size PHONE. FRAGMENT, if given, ends the address.
  // BEFORE is a script (a function, or its text) that runs before the
  // page's own scripts and before its policy applies. A page with BEFORE,
  // or WITHOUT_POLICY, is opened as a copy in the scratch folder.
  let copies = 0;
  function open({ before, phone, desktop, withoutPolicy = false, fragment = "" } = {}) {
    let page = values.page;
    if (withoutPolicy) {
      page = join(scratch, `page-${++copies}.html`);
      writeFileSync(page, readFileSync(values.page, "utf8").replace(POLICY, ""));
    }
    const script = typeof before === "function" ? `(${before})();` : before;
    const url = before
      ? pageWithScript(page, script, scratch, `page-${++copies}.html`)
      : pathToFileURL(page).href;
    return browser.open(url + fragment, { phone, desktop });
  }

  const waitFor = (page, condition, argument, what) =>
    waitInPage(page, condition, argument, what, HANG_GUARD_MS);

  // Reads the run's state in one evaluation. LINES are the terminal's
  // rows, with trailing blanks and trailing empty rows removed. ENDED is
  // true when the run has ended (the #again button is shown). BUSY is true
  // while a requested stop is still on its way to the screen (#run has
  // aria-busy). With SETTLED, it reads three frames later. The terminal
  // takes new output in a task of its own and draws it at the next frame.
  async function look(page, settled = false) {
    const { rows, ended, busy } = await page.evaluate(async (settled) => {
      if (settled) {
        for (let frame = 0; frame < 3; frame++) await new Promise((then) => requestAnimationFrame(then));
      }
      return {
        rows: [...document.querySelectorAll(".xterm-rows > div")].map((div) => div.textContent),
        ended: !document.getElementById("again").hidden,
        busy: document.getElementById("run").getAttribute("aria-busy") === "true",
      };
    }, settled);
    const lines = rows.map((row) => row.replace(/\u00a0/g, " ").trimEnd());
    while (lines.length && lines.at(-1) === "") lines.pop();
    return { lines, ended, busy };
  }

  // The terminal's rows, as look returns them.
  const screen = async (page) => (await look(page)).lines;

  // Says why the screen will show nothing more until the test acts. Either
  // the program has ended, or the last line is the pause's prompt, and the
  // program shows nothing more until a key. It returns null otherwise, and
  // also while a requested stop is on its way.
  function gonePast({ lines, ended, busy }) {
    if (busy) return null;
    if (ended) return "the program has ended";
    return lines.at(-1) === pause.trimEnd() ? "the pause waits for a key" : null;
  }

  // Waits until CONDITION holds of the screen's text, and returns its lines.
  // It fails early when gonePast says nothing more will come and CONDITION
  // still fails three frames later, once the terminal has drawn all it was
  // given. Waiting for the hang guard then would only delay the failure.
  async function waitForScreen(page, condition, what) {
    const deadline = Date.now() + HANG_GUARD_MS;
    for (;;) {
      let shown = await look(page);
      if (condition(shown.lines.join("\n"))) return shown.lines;
      if (gonePast(shown)) {
        shown = await look(page, true);
        if (condition(shown.lines.join("\n"))) return shown.lines;
        const why = gonePast(shown);
        if (why) assert.fail(`${what}, but ${why}, and the screen shows:\n` + shown.lines.join("\n"));
      }
      if (Date.now() > deadline) assert.fail(what + ", but the screen shows:\n" + shown.lines.join("\n"));
      await sleep(10);
    }
  }
  const shows = (page, text) =>
    waitForScreen(page, (shown) => shown.includes(text), "the screen shows " + JSON.stringify(text));
  // Waits until the screen ends with PROMPT, with nothing typed after it.
  // Use it where the test types at once, as a machine does.
  const promptShown = (page, prompt) =>
    waitForScreen(
      page,
      (shown) => shown.trimEnd().endsWith(prompt.trimEnd()),
      "the prompt " + JSON.stringify(prompt),
    );
  // Waits for PROMPT and then three more frames. In a free run, the page
  // draws the lines and objects a frame after the prompt, and they move
  // what is below them. A tap aimed before that could hit the wrong element.
  async function prompted(page, prompt) {
    const lines = await promptShown(page, prompt);
    await page.evaluate(() => {
      window.drawn = false;
      const frame = (then) => () => requestAnimationFrame(then);
      frame(frame(frame(() => (window.drawn = true))))();
    });
    await waitFor(page, () => window.drawn, null, "the frames after the prompt");
    return lines;
  }

  // Waits for the text of #copied, which says that something was copied.
  const copiedSaid = (page) =>
    waitFor(page, () => document.getElementById("copied").textContent, null, "the word that it is copied");

  const status = (page) => page.evaluate(() => document.getElementById("status").textContent.trim());
  const ended = (page) =>
    waitFor(page, () => document.getElementById("status").textContent !== "", null, "the status line");

  // Runs axe-core's WCAG 2.1 A and AA rules and its best practices in a page
  // opened with { before: AXE }. It first opens every <details> element.
  // It returns the violations, one line each: the rule and its elements.
  const AXE = readFileSync(join(values.modules, "axe-core", "axe.min.js"), "utf8");
  const AXE_RULES = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"];
  async function axeFindings(page) {
    await page.evaluate((rules) => {
      window.found = undefined;
      for (const section of document.querySelectorAll("details")) section.open = true;
      window.axe.run(document, { runOnly: { type: "tag", values: rules } }).then(({ violations }) => {
        window.found = violations.map(
          ({ id, nodes }) => `${id}: ${nodes.map((node) => node.target.join(" ")).join(", ")}`,
        );
      });
    }, AXE_RULES);
    return waitFor(page, () => window.found, null, "axe-core's findings");
  }

  return {
    session: { lines: session, title, prompts, entries, pause },
    AXE,
    axeFindings,
    open,
    waitFor,
    screen,
    waitForScreen,
    shows,
    promptShown,
    prompted,
    status,
    ended,
    copiedSaid,
  };
}
