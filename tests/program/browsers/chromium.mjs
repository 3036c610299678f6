// The driver for Chromium, through playwright-core. A phone is
// Chromium's mobile emulation: a viewport of the phone's size, with touch,
// that honours the page's viewport tag. softKeyboard imitates the soft
// keyboard of Chrome on Android. It sends keydowns of keyCode 229 and the
// IME's text, compositions and editing commands through the DevTools
// protocol's Input domain. The page gets them all as trusted events.

import { keptTab, pressesAimed } from "./launch.mjs";

export const PACKAGE = "playwright-core";

// Returns the protocol's commands for one step of soft_keyboards.mjs.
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

// Sends COMMANDS in order. The Input domain's commands are sent without
// waiting for each answer. They still reach the page in order, as fast as
// the browser takes them. The Input domain keeps no order with the other
// domains. So a command of another domain, such as Runtime.evaluate,
// waits for the Input commands before it, and the commands after it wait
// for it.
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
