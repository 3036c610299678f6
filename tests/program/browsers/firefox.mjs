// Firefox, driven by puppeteer-core over WebDriver BiDi (Debian has no
// geckodriver): a phone is a viewport of the phone's size, with touch.
import { keyParts, pointFor } from "./launch.mjs";

export const PACKAGE = "puppeteer-core";

export async function launch({ load, executable, scratch }) {
  const puppeteer = load(PACKAGE);
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: executable,
    headless: true,
    userDataDir: scratch,
  });
  // One tab is kept while the screen asked for stays the same: with a new
  // one for each page, the page test took a quarter more processor time.
  // Each page still starts from a document of its own, as the tab goes
  // through a blank one first.
  let held = null;
  return {
    version: await browser.version(),
    async open(url, { phone, desktop }) {
      const key = JSON.stringify({ phone, desktop });
      if (held?.key !== key) {
        await held?.page.close();
        const page = await browser.newPage();
        if (phone) await page.setViewport({ ...phone, hasTouch: true, isMobile: true });
        else if (desktop) await page.setViewport(desktop);
        const kept = { key, page, fetched: [] };
        page.on("request", (request) => kept.fetched.push(request.url()));
        held = kept;
      } else {
        await held.page.goto("about:blank");
      }
      const { page: current } = held;
      const fetched = (held.fetched = []);
      await current.goto(url);
      const opened = {
        fetched: () => fetched,
        evaluate: (script, argument) => current.evaluate(script, argument),
        type: (text) => current.keyboard.type(text),
        async press(key) {
          const { modifier, name } = keyParts(key);
          if (modifier) await current.keyboard.down(modifier);
          await current.keyboard.press(modifier && name.length === 1 ? name.toLowerCase() : name);
          if (modifier) await current.keyboard.up(modifier);
        },
        // Firefox gives no data to a paste event that a page makes up, so
        // this is a real paste, of what the page put on the clipboard, with
        // the keys that paste plain text.
        async paste(text) {
          await current.evaluate((text) => navigator.clipboard.writeText(text), text);
          await current.keyboard.down("Control");
          await current.keyboard.down("Shift");
          await current.keyboard.press("V");
          await current.keyboard.up("Shift");
          await current.keyboard.up("Control");
        },
        async click(selector) {
          const { x, y } = await pointFor(opened, selector);
          await current.mouse.click(x, y);
        },
        async tap(selector) {
          const { x, y } = await pointFor(opened, selector);
          await current.touchscreen.tap(x, y);
        },
        screenshot: (path) => current.screenshot({ path, fullPage: true }),
      };
      return opened;
    },
    close: () => browser.close(),
  };
}
