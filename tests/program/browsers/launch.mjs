// Starts one engine's browser through its driver, browsers/ENGINE.mjs.
// There is one driver for each engine that platforms.txt lists. The
// drivers load their npm packages from the build folder.
//
// Every driver returns a browser with the same interface:
// - open(url, { phone, desktop }) opens URL in a page. If phone is a size,
//   the page is on a phone's screen of that size, with touch. Otherwise
//   the page is in a desktop window, of the size desktop gives if it gives
//   one.
// - The page has evaluate, type, press, click, tap, screenshot and
//   fetched, which the tests use. A driver that has its own paste or
//   softKeyboard adds it to the page.
// - close() ends the browser.
//
// This file also holds the code that the drivers and the tests share.
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

// A phone's screen, in CSS pixels. PHONE_WITH_KEYBOARD is the part the
// page keeps while the phone's own keyboard is up, about half.
export const PHONE = { width: 390, height: 844 };
export const PHONE_WITH_KEYBOARD = { width: 390, height: 400 };
// A computer's screen, as small as a laptop's.
export const DESKTOP = { width: 1280, height: 720 };

// Splits a key as the tests give it to the drivers. A key is a name
// ("Enter", "k"), or a modifier and a name ("Control+D", "Shift+Tab").
// The Firefox and WebKit drivers send a letter that comes with a
// modifier as the lower-case letter's key.
export function keyParts(key) {
  const [modifier, name] = key.includes("+") ? key.split("+") : [null, key];
  return { modifier, name };
}

// Polls CONDITION in PAGE until it returns a true value, and returns
// that value. If GUARD_MS pass first, it throws an error that names WHAT.
// The bound only guards against a hang. The page polls by itself, within
// one call of the driver. A call of the driver costs the browser and the
// test far more than one look at the page does.
export async function waitInPage(page, condition, argument, what, guardMs = 20000) {
  const { value } = await page.evaluate(pollInPage(condition), { argument, guardMs });
  if (!value) throw new Error("timed out waiting for " + what);
  return value;
}

// Returns a function for the page. The function calls CONDITION every
// 10 ms until it returns a true value or GUARD_MS have passed. It resolves
// to { value }, the last value. The function is built from CONDITION's
// text, because the drivers pass a function to the page as its text.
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

// Runs in the page. Returns the point { x, y } where a click or a tap on
// SELECTOR lands, as a driver's own click finds it. It returns null until
// all of these hold:
// - the element exists and is not disabled;
// - it has a box of nonzero size;
// - after it is scrolled into view, its first such box has the same
//   place and size in the next animation frame;
// - the element, or one inside it, is what the browser finds at the
//   centre of that box.
// scrollIntoView scrolls the window and any scrolling box of the page.
// Chromium's and Firefox's drivers find this point through many more calls
// of their own. Those two drivers aim here instead (pressesAimed) and then
// click or tap at the point. The page gets the same events, for less
// processor time.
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

// Returns click and tap functions for a selector in PAGE, aimed with
// clickTarget. PAGE is a page of Chromium's or Firefox's driver, which
// each have evaluate, mouse.click and touchscreen.tap.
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

// Returns a function that opens each page in one kept tab. The tab is
// kept while the screen asked for stays the same. With a new context for
// each page, Chromium's step test took half as much processor time again.
// With a new tab for each page, Firefox's page test took a quarter more.
// The tab loads about:blank before each further page, so each page still
// starts from a new document.
//
// SCREEN is any value that tells one screen from another. For each new
// screen, the function closes the old tab and calls make(). make()
// returns { page, close, ... }, where page is a page of Chromium's or
// Firefox's driver, and the rest is whatever the driver keeps. The
// function returns that object with fetched() added. fetched() returns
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

// Launches ENGINE's browser through browsers/ENGINE.mjs, and loads the
// driver's package from MODULES. It returns the driver's browser, with a
// description of the browser's and the client's versions.
// SCRATCH is a folder of the caller's. The browser's profile, caches and
// settings go there, and so does any temporary file its client makes.
// They do not go to the user's home or to the system's temporary folder.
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
// still write their caches there as they end (WebKit's shader cache, for
// example). So rmSync tries again a little later if the folder is not
// empty yet.
export function removeScratch(scratch) {
  rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

// Writes a copy of PAGE to FOLDER as NAME, with SCRIPT at the start of
// its head, so SCRIPT runs before the page's own scripts. Returns the
// copy's file address.
export function pageWithScript(page, script, folder, name) {
  const copy = join(folder, name);
  writeFileSync(
    copy,
    readFileSync(page, "utf8").replace("<head>", () => `<head>\n<script>${script}</script>`),
  );
  return pathToFileURL(copy).href;
}
