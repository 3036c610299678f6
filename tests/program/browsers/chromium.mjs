// Chromium, driven by playwright-core: a phone is its mobile emulation
// (a viewport of the phone's size that honours the page's viewport tag,
// with touch). Its soft keyboard is the one Chrome on Android has: through
// the DevTools protocol's Input domain, keydowns of keyCode 229 and the
// IME's text, compositions and editing commands, all trusted events.

import { keptTab, pressesAimed } from "./launch.mjs";

export const PACKAGE = "playwright-core";

// The protocol's commands for a step of soft_keyboards.mjs.
const key229 = (type, commands) => [
  "Input.dispatchKeyEvent",
  { type, windowsVirtualKeyCode: 229, key: "Unidentified", code: "", commands },
];
function softKeys(step) {
  if ("replace" in step) {
    const select = `{ const field = document.activeElement;
      field.setSelectionRange(field.selectionStart - ${step.replace}, field.selectionStart); }`;
    return [
      ["Runtime.evaluate", { expression: select }],
      ["Input.insertText", { text: step.by }],
    ];
  }
  if ("insert" in step && !step.key229) return [["Input.insertText", { text: step.insert }]];
  const edit =
    "compose" in step
      ? [
          [
            "Input.imeSetComposition",
            { text: step.compose, selectionStart: step.compose.length, selectionEnd: step.compose.length },
          ],
        ]
      : "erase" in step
        ? []
        : [["Input.insertText", { text: step.insert ?? step.commit }]];
  return [key229("rawKeyDown", "erase" in step ? ["deleteBackward"] : []), ...edit, key229("keyUp")];
}

// The Input domain's commands go at once, to come to the page in order as
// fast as the browser takes them; a script in the page waits for those
// before it, and those after it for the script, as the two domains keep
// no order between them.
async function sendAtOnce(protocol, commands) {
  let sent = [];
  for (const [name, args] of commands) {
    if (name.startsWith("Input.")) {
      sent.push(protocol.send(name, args));
      continue;
    }
    await Promise.all(sent);
    await protocol.send(name, args);
    sent = [];
  }
  await Promise.all(sent);
}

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
  const tab = keptTab();
  return {
    version: browser.version(),
    async open(url, { phone, desktop }) {
      const desktopWindow = desktop ? { viewport: desktop } : {};
      const screen = phone
        ? { viewport: phone, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }
        : desktopWindow;
      const { page, protocol, fetched } = await tab(url, screen, async () => {
        const context = await browser.newContext(screen);
        const page = await context.newPage();
        return { page, protocol: await context.newCDPSession(page), close: () => context.close() };
      });
      return {
        fetched,
        evaluate: (script, argument) => page.evaluate(script, argument),
        type: (text) => page.keyboard.type(text),
        press: (key) => page.keyboard.press(key),
        ...pressesAimed(page),
        softKeyboard: (steps) => sendAtOnce(protocol, steps.flatMap(softKeys)),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
      };
    },
    close: () => browser.close(),
  };
}
