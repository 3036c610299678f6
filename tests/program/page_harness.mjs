// What the page's tests share: the arguments each takes, the browser it
// opens numero.html in (one engine, through its driver in browsers/), the
// README's session, and the reading of what the terminal shows. ENGINE is
// a driver's name in browsers/ (ENGINE.mjs): platforms.txt lists them, and
// the configure step passes each one found its browser and driver.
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

// Only a guard against a hang; no test depends on how long a step takes.
export const HANG_GUARD_MS = 20000;

export const ENDED = "Il programma è terminato con stato 1.";

// The page's policy, as its head carries it.
const POLICY = /<meta http-equiv="Content-Security-Policy"[^>]*>\n/;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The slider over the stops reached moved to stop AT, as a hand or a key moves it.
export const slideTo = (page, at) =>
  page.evaluate((at) => {
    const slider = document.getElementById("stop");
    slider.value = String(at);
    slider.dispatchEvent(new Event("input", { bubbles: true }));
  }, at);

// What the clipboard holds, pasted with the keys that paste into a text
// field of the test's own.
export async function clipboard(page) {
  await page.evaluate(() => document.body.appendChild(document.createElement("textarea")).focus());
  await page.press("Control+V");
  return page.evaluate(() => document.querySelector("body > textarea").value);
}

// TEXT pasted into the terminal: through the driver where it has a paste
// of its own, or else as the events a paste gives the terminal's text
// field, and what the browser then does unless the page stops it: it puts
// the text in the field.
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

// The browser for the tests of this process, started before the first and
// closed after the last. Its profiles and caches, and the pages made for a
// test, go beside the page, in the build folder.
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

  // The page, in a desktop window (of the size DESKTOP, if given) or on a
  // phone's screen (a size), its address ending in FRAGMENT if given. BEFORE,
  // a script (a function, or its text) that runs ahead of the page's own
  // and of its policy, goes into a copy of the page; so does the page
  // without its policy.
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

  // What the page shows of the run, in one look: the terminal's screen, a
  // line each, without the blanks that end them; whether the run has
  // ended, as the page then offers to run it again; and whether a stop
  // asked for is still on its way to the screen (#run is busy). With
  // SETTLED, the look comes three frames later: the terminal takes what it
  // is given in a task of its own, and draws it at the next frame.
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

  // What the terminal's screen shows, a line each, without the blanks that end them.
  const screen = async (page) => (await look(page)).lines;

  // Why the screen will show nothing more until the test acts: the program
  // has ended, or the screen ends with the pause's prompt, after which the
  // program shows nothing until a key; null where neither holds, or while a
  // stop asked for is on its way.
  function gonePast({ lines, ended, busy }) {
    if (busy) return null;
    if (ended) return "the program has ended";
    return lines.at(-1) === pause.trimEnd() ? "the pause waits for a key" : null;
  }

  // Waits until CONDITION holds of the screen's text, and returns its lines.
  // It fails as soon as the screen will show nothing more (gonePast), and
  // still does not meet CONDITION three frames later, once the terminal
  // has drawn what it was given: the hang guard would only put off the
  // failure.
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
  // A prompt is on the screen, with nothing typed after it yet: where the
  // keyboard types at once, as a machine does.
  const promptShown = (page, prompt) =>
    waitForScreen(
      page,
      (shown) => shown.trimEnd().endsWith(prompt.trimEnd()),
      "the prompt " + JSON.stringify(prompt),
    );
  // A prompt is on the screen, and the page has drawn what comes with it:
  // in a free run the lines and objects follow the prompt a frame later,
  // and move what is below them, so a tap aimed before that could land on
  // the wrong thing.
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

  // The page's word that something was copied.
  const copiedSaid = (page) =>
    waitFor(page, () => document.getElementById("copied").textContent, null, "the word that it is copied");

  const status = (page) => page.evaluate(() => document.getElementById("status").textContent.trim());
  const ended = (page) =>
    waitFor(page, () => document.getElementById("status").textContent !== "", null, "the status line");

  // axe-core's rules of WCAG 2.1 A and AA, and its best practices, run in
  // a page opened with { before: AXE }, every part of the page shown: what
  // it finds to mend.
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
