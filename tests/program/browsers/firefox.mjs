// The driver for Firefox, through puppeteer-core over WebDriver BiDi.
// It uses puppeteer-core because Debian has no geckodriver. A phone is a
// viewport of the phone's size, with touch.
import { keptTab, keyParts, pressesAimed } from "./launch.mjs";

export const PACKAGE = "puppeteer-core";

export async function launch({ load, executable, scratch }) {
  const puppeteer = load(PACKAGE);
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: executable,
    headless: true,
    userDataDir: scratch,
  });
  const tab = keptTab();
  return {
    version: await browser.version(),
    async open(url, { phone, desktop }) {
      const { page: current, fetched } = await tab(url, { phone, desktop }, async () => {
        const page = await browser.newPage();
        if (phone) await page.setViewport({ ...phone, hasTouch: true, isMobile: true });
        else if (desktop) await page.setViewport(desktop);
        return { page, close: () => page.close() };
      });
      return {
        fetched,
        evaluate: (script, argument) => current.evaluate(script, argument),
        type: (text) => current.keyboard.type(text),
        async press(key) {
          const { modifier, name } = keyParts(key);
          if (modifier) await current.keyboard.down(modifier);
          await current.keyboard.press(modifier && name.length === 1 ? name.toLowerCase() : name);
          if (modifier) await current.keyboard.up(modifier);
        },
        // Firefox gives no data to a paste event that a page makes up. So
        // this is a real paste: the page puts TEXT on the clipboard, and
        // Control+Shift+V pastes it as plain text.
        async paste(text) {
          await current.evaluate((text) => navigator.clipboard.writeText(text), text);
          await current.keyboard.down("Control");
          await current.keyboard.down("Shift");
          await current.keyboard.press("V");
          await current.keyboard.up("Shift");
          await current.keyboard.up("Control");
        },
        ...pressesAimed(current),
        screenshot: (path) => current.screenshot({ path, fullPage: true }),
      };
    },
    close: () => browser.close(),
  };
}
