// Chromium, driven by playwright-core: a phone is its mobile emulation
// (a viewport of the phone's size that honours the page's viewport tag,
// with touch).
import { PHONE } from "./launch.mjs";

export const PACKAGE = "playwright-core";

export async function launch({ load, executable }) {
  const { chromium } = load(PACKAGE);
  const browser = await chromium.launch({
    executablePath: executable,
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  let context = null;
  return {
    version: browser.version(),
    async open(url, { phone }) {
      await context?.close();
      context = await browser.newContext(
        phone ? { viewport: PHONE, isMobile: true, hasTouch: true, deviceScaleFactor: 3 } : {},
      );
      const page = await context.newPage();
      const fetched = [];
      page.on("request", (request) => fetched.push(request.url()));
      await page.goto(url);
      return {
        fetched: () => fetched,
        evaluate: (script, argument) => page.evaluate(script, argument),
        type: (text) => page.keyboard.type(text),
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        tap: (selector) => page.tap(selector),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
      };
    },
    close: () => browser.close(),
  };
}
