// Starts one engine's browser through its driver here (ENGINE.mjs, one for
// each engine platforms.txt lists), with the npm packages of the build folder.
// Every driver gives the same browser: open(url, { phone, desktop }) a
// page, in a desktop window (of the size desktop gives, if it does) or,
// where phone is a size, on a phone's screen of that size, with touch; the
// page's evaluate, type, press, click, tap, screenshot and fetched are what
// the tests use, with paste and softKeyboard where a driver has them of its
// own; and close(). What the drivers and their users share is here too.
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

// A phone's screen, in CSS pixels; and what the page has of it while the
// phone's own keyboard is up, about half.
export const PHONE = { width: 390, height: 844 };
export const PHONE_WITH_KEYBOARD = { width: 390, height: 400 };
// A computer's screen, as small as a laptop's is.
export const DESKTOP = { width: 1280, height: 720 };

// A key as the drivers are given it: a name ("Enter", "k"), or a modifier
// and a key ("Control+D", "Shift+Tab"); a letter with a modifier is the
// letter's key, as drivers name it in lower case.
export function keyParts(key) {
  const [modifier, name] = key.includes("+") ? key.split("+") : [null, key];
  return { modifier, name };
}

// Polls CONDITION in PAGE until it gives a true value, and returns that;
// WHAT names it if it never does. The bound only guards against a hang.
// The polling is the page's own, in one call of the driver's: a call
// costs the browser and the test far more than a look at the page does.
export async function waitInPage(page, condition, argument, what, guardMs = 20000) {
  const { value } = await page.evaluate(pollInPage(condition), { argument, guardMs });
  if (!value) throw new Error("timed out waiting for " + what);
  return value;
}

// A function for the page that looks at CONDITION every 10 ms, until it
// is true or GUARD_MS have passed: { value }. Made here, from CONDITION's
// text, as the drivers give the page a function by its text.
function pollInPage(condition) {
  return new Function(`return async ({ argument, guardMs }) => {
    const condition = ${condition};
    const deadline = Date.now() + guardMs;
    for (;;) {
      const value = await condition(argument);
      if (value || Date.now() > deadline) return { value };
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  };`)();
}

// Where a click or a tap on SELECTOR lands, as a driver's own click finds
// it: once the element is there and not disabled, scrolled into view (in
// the window, and in any box of the page that scrolls) where it is not, of
// the same place and size from one frame to the next, and the one that gets
// the events at the centre of its first box; null until then. Run in the
// page. Chromium's and Firefox's drivers find it through many more calls
// of their own: those two aim here (pressesAimed), and then click or tap at
// that point, the same events for less processor time.
export function clickTarget(selector) {
  const element = document.querySelector(selector);
  if (!element || element.disabled) return null;
  const box = () => [...element.getClientRects()].find((rect) => rect.width && rect.height);
  if (!box()) return null;
  // "nearest" moves nothing where the element is in view already.
  element.scrollIntoView({ block: "nearest", inline: "nearest", behavior: "instant" });
  const first = box();
  const same = (a, b) => ["x", "y", "width", "height"].every((side) => a[side] === b[side]);
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const now = box();
      if (!now || !same(now, first)) return resolve(null);
      const [x, y] = [now.x + now.width / 2, now.y + now.height / 2];
      const hit = document.elementFromPoint(x, y);
      resolve(hit && element.contains(hit) ? { x, y } : null);
    }),
  );
}

// A click and a tap on a selector in PAGE, a page of Chromium's or
// Firefox's driver (each has evaluate, mouse.click and touchscreen.tap),
// aimed with clickTarget.
export function pressesAimed(page) {
  const aim = (selector) => waitInPage(page, clickTarget, selector, "a point to click " + selector);
  return {
    async click(selector) {
      const { x, y } = await aim(selector);
      await page.mouse.click(x, y);
    },
    async tap(selector) {
      const { x, y } = await aim(selector);
      await page.touchscreen.tap(x, y);
    },
  };
}

// Opens each page in one tab, kept while the screen asked for stays the
// same: with a new one for each page, Chromium's step test took half as
// much processor time again (a context each), and Firefox's page test a
// quarter more (a tab each). Each page still starts from a document of its
// own, as the tab goes through a blank one first. The tab, as given by
// make() for each other screen (SCREEN, any value that tells them apart),
// is { page, close, and what else the driver keeps }, its page one of
// Chromium's or Firefox's driver; what it is given back has fetched() too,
// the addresses that this page fetched.
export function keptTab() {
  let held = null;
  return async (url, screen, make) => {
    const key = JSON.stringify(screen);
    if (held?.key !== key) {
      await held?.close();
      const kept = { key, ...(await make()), fetched: [] };
      kept.page.on("request", (request) => kept.fetched.push(request.url()));
      held = kept;
    } else {
      await held.page.goto("about:blank");
    }
    const fetched = (held.fetched = []);
    await held.page.goto(url);
    return { ...held, fetched: () => fetched };
  };
}

// SCRATCH, a folder of the caller's, takes the browser's profile, caches
// and settings, and any temporary file its client makes, rather than the
// user's home or the system's temporary folder.
export async function launchEngine({ engine, browser, driver, modules, scratch }) {
  for (const name of ["TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"])
    process.env[name] = scratch;
  const module = await import(new URL(`./${engine}.mjs`, import.meta.url).href);
  const load = createRequire(join(resolve(modules), "launch"));
  const launched = await module.launch({ load, executable: browser, driver, scratch });
  const client = `${module.PACKAGE} ${load(module.PACKAGE + "/package.json").version}`;
  return { ...launched, description: `${engine} ${launched.version}, through ${client}` };
}

// Removes SCRATCH once the browser is closed. A browser's processes may
// still be writing their caches there as they end (WebKit's shader cache,
// say), so a folder that is not empty yet is tried again a little later.
export function removeScratch(scratch) {
  rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

// A copy of PAGE in FOLDER, as NAME, with SCRIPT run ahead of the page's
// own; its address.
export function pageWithScript(page, script, folder, name) {
  const copy = join(folder, name);
  writeFileSync(
    copy,
    readFileSync(page, "utf8").replace("<head>", () => `<head>\n<script>${script}</script>`),
  );
  return pathToFileURL(copy).href;
}
