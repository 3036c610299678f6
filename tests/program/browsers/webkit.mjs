// The driver for WebKit, the engine of Safari. It runs WebKitGTK's
// MiniBrowser through Debian's WebKitWebDriver, with selenium-webdriver.
// MiniBrowser has no headless mode, so it runs on a display of its own
// (Xvfb). Its window cannot be made narrower than its toolbar, 447
// pixels. So a phone is the page in a frame of the phone's size, and a
// desktop of a given size is a frame of that size too. A tap is a touch with a finger. WebKitGTK turns a touch
// into mouse events. So only the other engines catch a fault that only
// touch events show.
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { keyParts } from "./launch.mjs";

export const PACKAGE = "selenium-webdriver";

// Starts a process, and kills it when this process exits. Node does not
// emit "exit" when a signal kills this process, and then the child is
// left running.
function started(command, args, options) {
  const child = spawn(command, args, options);
  const end = () => child.kill();
  process.on("exit", end);
  child.on("exit", () => process.off("exit", end));
  return child;
}

// Ends CHILD, and waits until it has.
function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill();
  return exited;
}

// Starts Xvfb and resolves to { server, display } once Xvfb is ready.
// Xvfb writes the display number it chose to file descriptor 3 when it is
// ready.
function xvfb() {
  const server = started("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "inherit", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let text = "";
    server.on("exit", (status) => reject(new Error("Xvfb ended with status " + status)));
    server.stdio[3].on("data", (data) => {
      text += data;
      if (text.includes("\n")) resolve({ server, display: ":" + text.trim() });
    });
  });
}

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function launch({ load, executable, driver: driverPath, scratch }) {
  const { Builder, Key } = load(PACKAGE);
  const { Pointer } = load(PACKAGE + "/lib/input");
  const { server, display } = await xvfb();
  const port = await freePort();
  // Mesa would write its shader cache into the scratch folder, from
  // processes that may outlive the browser. Xvfb is a display without a
  // graphics processor. There, the DMA-BUF renderer passes each frame on
  // through Mesa's software GL. That costs the tests two fifths more
  // processor time than WebKit's older way of sharing frames.
  const environment = {
    ...process.env,
    DISPLAY: display,
    MESA_SHADER_CACHE_DISABLE: "true",
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  };
  const service = started(driverPath, ["--host=127.0.0.1", "--port=" + port], {
    env: environment,
    stdio: ["ignore", "ignore", "inherit"],
  });
  let driver;
  for (let attempt = 0; ; attempt++) {
    try {
      driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: "MiniBrowser",
          "webkitgtk:browserOptions": { binary: executable, args: ["--automation"] },
        })
        .build();
      break;
    } catch (error) {
      // The driver may not be listening yet.
      if (attempt >= 50) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  await driver.manage().window().setRect({ width: 1280, height: 900 });
  const keys = {
    Enter: Key.ENTER,
    Backspace: Key.BACK_SPACE,
    ArrowDown: Key.ARROW_DOWN,
    ArrowUp: Key.ARROW_UP,
    Tab: Key.TAB,
    Control: Key.CONTROL,
    Shift: Key.SHIFT,
  };
  const finger = () => new Pointer("finger", Pointer.Type.TOUCH);
  const phoneFrame = join(scratch, "phone.html");
  let frames = 0;
  return {
    version: (await driver.getCapabilities()).get("browserVersion"),
    async open(url, { phone, desktop }) {
      await driver.switchTo().defaultContent();
      // A screen of a given size, a phone's or a desktop's, is a frame of
      // that size. The window cannot be made as narrow as a phone.
      const screen = phone ?? desktop;
      if (screen) {
        writeFileSync(
          phoneFrame,
          `<!doctype html><meta charset="utf-8"><style>body { margin: 0 } iframe { border: 0; width: ${screen.width}px; height: ${screen.height}px }</style><iframe src="${url}"></iframe>\n`,
        );
        // The frame page gets a new address each time. A reload of the
        // same address would give the frame the address it last had, not
        // URL.
        await driver.get(`${pathToFileURL(phoneFrame).href}?${++frames}`);
        await driver.switchTo().frame(0);
      } else {
        await driver.get(url);
      }
      const element = (selector) => driver.findElement({ css: selector });
      return {
        fetched: () => null,
        evaluate: (script, argument) => driver.executeScript(`return (${script})(arguments[0]);`, argument),
        type: (text) => driver.actions().sendKeys(text).perform(),
        async press(key) {
          const { modifier, name } = keyParts(key);
          const pressed = keys[name] ?? (modifier && name.length === 1 ? name.toLowerCase() : name);
          if (modifier)
            await driver.actions().keyDown(keys[modifier]).sendKeys(pressed).keyUp(keys[modifier]).perform();
          else await driver.actions().sendKeys(pressed).perform();
        },
        click: async (selector) => (await element(selector)).click(),
        async tap(selector) {
          const touch = finger();
          const target = await element(selector);
          // A finger touches only what is on the screen, so the target is
          // scrolled into view first. The other drivers' taps do the same.
          await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", target);
          await driver
            .actions()
            .insert(touch, touch.move({ origin: target }), touch.press(), touch.release())
            .perform();
        },
        async screenshot(path) {
          if (!screen) return writeFileSync(path, await driver.takeScreenshot(), "base64");
          // Only the frame, as the phone's screen would show it.
          await driver.switchTo().defaultContent();
          writeFileSync(path, await (await element("iframe")).takeScreenshot(), "base64");
          await driver.switchTo().frame(0);
        },
      };
    },
    async close() {
      await driver.quit();
      await ended(service);
      await ended(server);
    },
  };
}
