// Tests the page in a real browser, as a learner meets it. One engine,
// through its driver in browsers/, opens numero.html straight from disk.
// Each test types at the terminal as a person would, and reads what the
// screen shows. The oracle is the README's session and dialogue_cases.json.
// The same tests run in every engine, in the driver's default desktop
// window (Chromium's is 1280 by 720, Firefox's 800 by 600) or on a phone's
// screen.
//
//   node page_test.mjs ARGUMENTS (page_harness.mjs)
//       [--screenshots DIR]   the page after the README's session, as DIR/ENGINE-desktop.png and -phone.png
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { PHONE } from "./browsers/launch.mjs";
import {
  ENDED,
  HANG_GUARD_MS,
  clipboard,
  pageArguments,
  pageHarness,
  paste,
  sleep,
  slideTo,
} from "./page_harness.mjs";
import { CASES, casesNamed, linesOf } from "./dialogue_cases.mjs";
import { dialogue } from "./readme_session.mjs";

const values = pageArguments({ screenshots: { type: "string" } });
const {
  copiedSaid,
  session,
  open,
  waitFor,
  screen,
  waitForScreen,
  shows,
  prompted,
  status,
  ended,
  AXE,
  axeFindings,
} = pageHarness(values);
const SESSION = session.lines;
const TITLE = session.title;
const [PROMPT_A1, PROMPT_B1, PROMPT_A2, PROMPT_B2] = session.prompts;
const SESSION_ENTRIES = session.entries;
const PAUSE = session.pause;
const QUOTIENT = dialogue(SESSION).quotient;

// How long the program must stay waiting for a test to count it as waiting.
const STILL_WAITING_MS = 1500;

// Types each of ENTRIES and Enter, each once its prompt is on the screen.
async function typeSession(page, entries) {
  const prompts = [PROMPT_A1, PROMPT_B1, PROMPT_A2, PROMPT_B2];
  for (const [index, entry] of entries.entries()) {
    await prompted(page, prompts[index]);
    await page.type(entry);
    await page.press("Enter");
  }
}

async function endPause(page, key = "k") {
  await shows(page, PAUSE);
  await page.press(key);
  await ended(page);
}

// The terminal's columns and font size, read from its own elements. The
// columns are the screen's width divided by the cell width that xterm.js
// measured.
const layout = (page) =>
  page.evaluate(() => {
    const width = (selector) => document.querySelector(selector).getBoundingClientRect().width;
    const measure = document.querySelector(".xterm-char-measure-element");
    return {
      // The screen's width, and the page's own. The page's width excludes
      // a scroll bar where the engine draws one (Firefox, on a long page).
      screen: window.innerWidth,
      window: document.documentElement.clientWidth,
      page: document.documentElement.scrollWidth,
      terminalRight: document.getElementById("terminal").getBoundingClientRect().right,
      columns: Math.round(
        width(".xterm-screen") / (width(".xterm-char-measure-element") / measure.textContent.length),
      ),
      fontSize: getComputedStyle(document.querySelector(".xterm-rows")).fontSize,
    };
  });

// The non-file, non-data URLs that the page requested, as the driver or the
// page's own performance entries saw them.
async function fetched(page) {
  const seen = page.fetched() ?? [];
  const loaded = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((entry) => entry.name),
  );
  return [...seen, ...loaded].filter((url) => !url.startsWith("file:") && !url.startsWith("data:"));
}

const screenshot = (page, name) =>
  values.screenshots && page.screenshot(join(values.screenshots, `${values.engine}-${name}.png`));

test("the README's session, typed key by key, shows what the native program shows, and the pause waits for a key", async () => {
  const page = await open();
  await typeSession(page, SESSION_ENTRIES);
  const atPause = await shows(page, PAUSE);
  await sleep(STILL_WAITING_MS);
  assert.equal(await status(page), "", "the program still waits at the pause");
  assert.deepEqual(await screen(page), atPause, "nothing more is shown while the pause waits");
  await page.press("k");
  await ended(page);
  assert.equal(await status(page), ENDED);
  assert.deepEqual(await screen(page), SESSION, "the key is not echoed");
  assert.deepEqual(await fetched(page), [], "nothing is fetched");
  // At the usual font, or a little smaller where the console has a column
  // of its own beside the code.
  const { columns, fontSize } = await layout(page);
  assert.equal(columns, 80, "a desktop window has a console's 80 columns");
  assert.ok(parseFloat(fontSize) >= 12 && parseFloat(fontSize) <= 15, `the console's font is ${fontSize}`);
  await screenshot(page, "desktop");
});

test(`on a phone, ${PHONE.width} pixels wide: the page fits the screen, a tap gives the terminal the keyboard, and the session runs`, async () => {
  const page = await open({ phone: PHONE });
  await prompted(page, PROMPT_A1);
  // A phone gives no keyboard until a tap, whatever the page focuses.
  await page.evaluate(() => document.activeElement?.blur());
  await page.tap("#terminal");
  assert.ok(
    await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea")),
    "the tap focused the terminal",
  );
  await typeSession(page, SESSION_ENTRIES);
  await endPause(page);
  assert.equal(await status(page), ENDED);
  const shown = await layout(page);
  assert.equal(shown.screen, PHONE.width, "the screen's width");
  assert.ok(
    shown.page <= shown.window,
    `the page is ${shown.page} pixels wide, on a screen of ${shown.window}`,
  );
  assert.ok(
    shown.terminalRight <= shown.window,
    `the terminal ends at ${shown.terminalRight} pixels, on a screen of ${shown.window}`,
  );
  assert.ok(
    shown.columns >= Math.max(...SESSION.map((line) => line.length)),
    `${shown.columns} columns hold every line`,
  );
  assert.deepEqual(await screen(page), SESSION, "each line whole, on a line of its own");
  await screenshot(page, "phone");
});

test("each prompt is on the screen before its read waits, and a line goes to the program only on Enter", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  // A blank ends the first number: a program that had the line would go on.
  await page.type("10 4");
  await sleep(STILL_WAITING_MS);
  const shown = (await screen(page)).join("\n");
  assert.ok(shown.endsWith(PROMPT_A1 + "10 4"), "the typed characters are echoed");
  assert.ok(!shown.includes(PROMPT_B1.trimEnd()), "before Enter, the program has not had the line");
  await page.press("Enter");
  await prompted(page, PROMPT_A2);
});

test("Backspace edits the line before it is handed over", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  // The first entry typed with a wrong last digit, mended.
  const [first, ...rest] = SESSION_ENTRIES;
  await page.type(first.slice(0, -1) + (first.endsWith("9") ? "8" : "9"));
  await page.press("Backspace");
  await page.type(first.slice(-1));
  await page.press("Enter");
  for (const [index, entry] of rest.entries()) {
    await prompted(page, [PROMPT_B1, PROMPT_A2, PROMPT_B2][index]);
    await page.type(entry);
    await page.press("Enter");
  }
  await shows(
    page,
    SESSION.find((line) => line.startsWith(QUOTIENT)),
  );
  assert.ok((await screen(page)).includes(PROMPT_A1 + first));
});

for (const phone of [undefined, PHONE]) {
  test(`the session copied, ${phone ? "on a phone" : "in a desktop window"}, is the README's, as plain lines`, async () => {
    const page = await open({ phone });
    await prompted(page, PROMPT_A1);
    // A phone gives the terminal the keyboard on a tap.
    if (phone) await page.tap("#terminal");
    await typeSession(page, SESSION_ENTRIES);
    await endPause(page);
    await (phone ? page.tap("#copy") : page.click("#copy"));
    await copiedSaid(page);
    assert.equal(await clipboard(page), SESSION.map((line) => line + "\n").join(""));
  });
}

for (const phone of [undefined, PHONE]) {
  test(`axe-core finds nothing to mend ${phone ? "on a phone" : "in a desktop window"}`, async () => {
    const page = await open({ before: AXE, phone });
    await prompted(page, PROMPT_A1);
    if (phone) await page.tap("#terminal");
    await typeSession(page, SESSION_ENTRIES);
    await endPause(page);
    assert.deepEqual(await axeFindings(page), []);
  });
}

// What has the focus: "terminal", or the element's id, or else the id of
// its nearest ancestor with an id and the element's tag name.
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (element.classList.contains("xterm-helper-textarea")) return "terminal";
    return element.id || `${element.closest("[id]").id} ${element.localName}`;
  });

test("with the keyboard alone: Tab goes from the terminal to each control in turn, each works, and Shift+Tab goes back", async () => {
  const page = await open();
  await typeSession(page, SESSION_ENTRIES);
  await endPause(page);
  // Passo and Continua are disabled once the program has ended.
  // Indietro and the slider go back over the run's waits.
  const order = [
    "terminal",
    "step-start",
    "back",
    "stop",
    "help summary",
    "again",
    "copy",
    "code-class summary",
    "code-program summary",
  ];
  const seen = [await focused(page)];
  for (let step = 1; step < order.length; step++) {
    await page.press("Tab");
    seen.push(await focused(page));
  }
  assert.deepEqual(seen, order, "the focus, Tab after Tab");
  await page.press("Enter");
  assert.ok(await page.evaluate(() => document.getElementById("code-program").open), "Enter opens the code");
  for (let step = 0; step < 2; step++) await page.press("Shift+Tab");
  assert.equal(await focused(page), "copy");
  await page.press("Enter");
  await copiedSaid(page);
  await page.press("Shift+Tab");
  await page.press("Enter");
  await prompted(page, PROMPT_A1);
  assert.equal(await focused(page), "terminal", "a new run gives the terminal the keyboard");
});

test("the page says how to use each control: a line of its help describes it, names it and gives its key", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  const controls = await page.evaluate(() =>
    [
      ...document.querySelectorAll("#step-buttons button, #session-buttons button, #stop, pre[data-file]"),
    ].map((control) => {
      const help = document.getElementById(control.getAttribute("aria-describedby") ?? "");
      return {
        control: control.id || control.dataset.file,
        name: control.localName === "button" ? control.firstChild.textContent.trim() : null,
        key: control.getAttribute("aria-keyshortcuts"),
        help: help?.textContent ?? null,
        onThePage: Boolean(help?.closest("#help, #code")),
      };
    }),
  );
  for (const { control, name, key, help, onThePage } of controls) {
    assert.ok(help && onThePage, `${control} is described by a line of the page's help`);
    if (name) assert.ok(help.includes(name), `${control}'s help names it: ${help}`);
    if (key) assert.ok(help.includes(`Tasto: ${key}.`), `${control}'s help gives its key: ${help}`);
  }
  const breakpointKey = await page.evaluate(() => document.getElementById("breakpoint-key").textContent);
  assert.match(breakpointKey, /^\S$/, "the help gives the breakpoint's key");
});

test(`on a phone, "Continua" pressed with the console out of view brings it into view, and the console shows what the program writes`, async () => {
  const page = await open({ phone: PHONE });
  await waitFor(page, () => !document.getElementById("step-start").disabled, null, '"Passo passo"');
  await page.evaluate(() => document.getElementById("step-start").click());
  await waitFor(page, () => !document.getElementById("continue").disabled, null, "the first stop");
  const inView = () =>
    page.evaluate(() => {
      const box = document.getElementById("terminal").getBoundingClientRect();
      return box.bottom > 0 && box.top < window.innerHeight;
    });
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  assert.equal(await inView(), false, "the page scrolled past the console");
  await page.evaluate(() => document.getElementById("continue").click());
  await prompted(page, PROMPT_A1);
  assert.equal(await inView(), true, "the console in view");
});

test("once a free run has ended, Indietro and the slider show each of its waits again, its console as it was then", async () => {
  const page = await open();
  await typeSession(page, SESSION_ENTRIES);
  await endPause(page);
  const label = () => page.evaluate(() => document.getElementById("stop-label").textContent);
  const waits = [PROMPT_A1, PROMPT_B1, PROMPT_A2, PROMPT_B2, PAUSE];
  assert.equal(await label(), `passo ${waits.length - 1} di ${waits.length - 1}`);
  await page.click("#back");
  let lines = await waitForScreen(page, (text) => text.endsWith(PROMPT_B2.trimEnd()), "the last read's wait");
  assert.ok(!lines.join("\n").includes(PAUSE.trimEnd()), "nothing of what came after it");
  assert.equal(await label(), `passo ${waits.length - 2} di ${waits.length - 1}`);
  await slideTo(page, 0);
  lines = await waitForScreen(page, (text) => text.endsWith(PROMPT_A1.trimEnd()), "the first wait");
  assert.equal(
    lines.join("\n").split(PROMPT_A1.trimEnd()).length,
    2,
    "the first prompt, once, and nothing typed",
  );
});

test("while a free run waits, a wait shown again takes no keys and no paste, and the live one takes them again", async () => {
  const page = await open();
  const prompts = [PROMPT_A1, PROMPT_B1, PROMPT_A2, PROMPT_B2];
  await typeSession(page, SESSION_ENTRIES.slice(0, 1));
  await prompted(page, PROMPT_B1);
  await page.click("#back");
  const earlier = await waitForScreen(page, (text) => text.endsWith(PROMPT_A1.trimEnd()), "the first wait");
  await page.click("#terminal");
  await page.type("9");
  await page.press("Enter");
  await paste(page, "8\r");
  await sleep(STILL_WAITING_MS);
  assert.deepEqual(await screen(page), earlier, "nothing typed or pasted reached the console");
  await slideTo(page, 1);
  await waitForScreen(page, (text) => text.endsWith(PROMPT_B1.trimEnd()), "the live wait, as it was");
  await page.click("#terminal");
  for (const [index, entry] of SESSION_ENTRIES.entries()) {
    if (index === 0) continue;
    await prompted(page, prompts[index]);
    await page.type(entry);
    await page.press("Enter");
  }
  await endPause(page);
  assert.deepEqual(await screen(page), SESSION, "the session, with none of what the earlier wait was given");
});

// The code views that the page shows, in order, and the source files they
// must show.
const SHOWN = ["#code-class", "#code-program"];
const SHOWN_FILES = ["numero.h", "main.cpp"].map((name) =>
  join(dirname(resolve(values.readme)), "src", name),
);

test("with the console, the class and the dialogue as the program is built from them; on a phone they open without widening the page, and the dialogue goes on", async () => {
  const page = await open({ phone: PHONE });
  await prompted(page, PROMPT_A1);
  const code = await page.evaluate(
    (shown) => shown.map((selector) => document.querySelector(selector + " pre").textContent),
    SHOWN,
  );
  assert.deepEqual(
    code,
    SHOWN_FILES.map((file) => readFileSync(file, "utf8")),
    "the page shows the files of the source folder, as they are now",
  );
  for (const selector of SHOWN) await page.tap(selector + " summary");
  assert.deepEqual(
    await page.evaluate((shown) => shown.map((selector) => document.querySelector(selector).open), SHOWN),
    [true, true],
    "a tap opens each",
  );
  const shown = await layout(page);
  assert.ok(
    shown.page <= shown.window,
    `the page is ${shown.page} pixels wide, on a screen of ${shown.window}`,
  );
  await page.tap("#terminal");
  await typeSession(page, SESSION_ENTRIES);
  await endPause(page);
  assert.deepEqual(await screen(page), SESSION);
});

// The page must behave as a Linux terminal does: what one line leaves
// unread, the next read takes. These tests run every case of
// dialogue_cases.json that a keyboard can type, including newly added
// ones. Each types its lines at the prompts, then Ctrl-D where the case
// ends its input.
const TYPED = CASES.filter((entry) => !entry["pipe only"]).map((entry) => ({
  ...entry,
  lines: linesOf(entry),
}));
for (const { name, lines, quotient, comparison, "ends input": endsInput } of TYPED) {
  test(name, async () => {
    const page = await open();
    for (const line of lines) {
      await waitForScreen(page, (shown) => shown.trimEnd().endsWith(":"), "a prompt");
      await page.type(line);
      await page.press("Enter");
    }
    if (endsInput) {
      await waitForScreen(page, (shown) => shown.trimEnd().endsWith(":"), "a prompt");
      await page.press("Control+D");
    }
    const shown = (await shows(page, PAUSE)).join("\n");
    const result = shown.slice(shown.indexOf(QUOTIENT) + QUOTIENT.length).split(/\s/)[0];
    assert.ok(quotient.includes(result), `the quotient ${result}, one of ${quotient}`);
    assert.ok(shown.includes(comparison), comparison);
    await endPause(page);
    assert.equal(await status(page), ENDED);
  });
}

test("Ctrl-D at the first prompt ends the input: no more waits, then the pause", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  await page.press("Control+D");
  const shown = (await shows(page, PAUSE)).join("\n");
  assert.ok(shown.includes(PROMPT_B2.trimEnd()) && shown.includes("a2 == b2"));
  await endPause(page, "Enter");
  assert.equal(await status(page), ENDED);
});

test("a pasted session runs as if typed", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  const text = SESSION_ENTRIES.map((entry) => entry + "\n").join("");
  await paste(page, text);
  await shows(page, SESSION.at(-2));
  await endPause(page);
  assert.equal(await status(page), ENDED);
});

test("the terminal has the focus when the page opens, and a screen reader can read it", async () => {
  const page = await open();
  await prompted(page, PROMPT_A1);
  assert.ok(
    await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea")),
    "focus",
  );
  // The tree that screen readers read follows the screen in its own time.
  await waitFor(
    page,
    (title) => document.querySelector(".xterm-accessibility-tree")?.textContent.includes(title),
    TITLE,
    "the screen reader's tree",
  );
});

test("after the end it offers to run again, and runs again", async () => {
  const page = await open();
  await typeSession(page, linesOf(casesNamed(["six digits"])[0]));
  await endPause(page);
  await page.click("#again");
  await prompted(page, PROMPT_A1);
  assert.equal(await status(page), "");
  assert.ok(!(await screen(page)).join("\n").includes(PAUSE), "a fresh screen");
});

// A browser that lacks what the page needs, and a program that cannot
// start. In both, the page must say so rather than stay blank.
const CANNOT_RUN = [
  {
    name: "no WebAssembly",
    before: () => delete globalThis.WebAssembly,
    says: /non può eseguire il programma/,
  },
  {
    name: "no DecompressionStream",
    before: () => delete globalThis.DecompressionStream,
    says: /non può eseguire il programma/,
  },
  {
    name: "a program that will not start",
    before: () => (WebAssembly.instantiate = () => Promise.reject(new Error("import missing"))),
    says: /non può essere eseguito qui: import missing/,
  },
];
for (const { name, before, says } of CANNOT_RUN) {
  test("a page that cannot run the program says so: " + name, async () => {
    const page = await open({ before });
    const message = await waitFor(
      page,
      () =>
        !document.getElementById("unsupported").hidden && document.getElementById("unsupported").textContent,
      null,
      "the message",
    );
    assert.match(message, says);
    assert.ok(
      await page.evaluate(() => document.getElementById("terminal").hidden),
      "no terminal that would wait for nothing",
    );
  });
}

// The page's policy lets it load nothing and connect nowhere. The test
// starts its own server on 127.0.0.1 and records each request. Each kind
// of connection that a page can make uses its own path.
async function listening() {
  const reached = [];
  const server = createServer((request, response) => {
    reached.push(request.url.slice(1));
    response.end();
  });
  server.on("upgrade", (request, socket) => {
    reached.push(request.url.slice(1));
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { reached, base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Waits until CONDITION holds or the hang guard ends. It does not fail
// itself; the test's assertions then report what was missing.
async function settled(condition) {
  const deadline = Date.now() + HANG_GUARD_MS;
  while (!(await condition()) && Date.now() < deadline) await sleep(50);
}

// Runs in the page. Tries each kind of connection to BASE/KIND, and
// returns the kinds.
function reachOut(base) {
  const element = (name, properties) =>
    document.body.appendChild(Object.assign(document.createElement(name), properties));
  const attempts = {
    fetch: (url) => fetch(url).catch(() => {}),
    xhr: (url) => {
      const request = new XMLHttpRequest();
      request.open("GET", url);
      request.send();
    },
    beacon: (url) => navigator.sendBeacon(url, "x"),
    websocket: (url) => new WebSocket(url.replace(/^http/, "ws")),
    image: (url) => element("img", { src: url }),
    script: (url) => element("script", { src: url }),
    style: (url) => element("link", { rel: "stylesheet", href: url }),
    frame: (url) => element("iframe", { src: url }),
    form: (url) => {
      element("iframe", { name: "form-target" });
      element("form", { action: url, method: "post", target: "form-target" }).submit();
    },
  };
  for (const [kind, attempt] of Object.entries(attempts)) {
    try {
      attempt(`${base}/${kind}`);
    } catch {
      // Refused at once: nothing went out.
    }
  }
  return Object.keys(attempts);
}

const noteViolations = () => {
  window.violations = [];
  document.addEventListener("securitypolicyviolation", (event) =>
    window.violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
  );
};

test("the page's policy: the session runs with nothing refused, and the page reaches nothing", async () => {
  const page = await open({ before: noteViolations });
  await typeSession(page, SESSION_ENTRIES);
  await endPause(page);
  assert.deepEqual(await screen(page), SESSION);
  assert.deepEqual(await page.evaluate(() => window.violations), [], "nothing the page does is refused");
  const server = await listening();
  try {
    const kinds = await page.evaluate(reachOut, server.base);
    // Each attempt is either refused, which the page hears of, or reaches the server.
    const refused = () => page.evaluate(() => window.violations.length);
    await settled(async () => (await refused()) + server.reached.length >= kinds.length);
    assert.deepEqual(server.reached, [], "what reached the server");
    assert.ok((await refused()) >= kinds.length, "each attempt refused");
  } finally {
    server.close();
  }
});

test("without its policy, the same attempts reach the server", async () => {
  const page = await open({ withoutPolicy: true });
  await prompted(page, PROMPT_A1);
  const server = await listening();
  try {
    const kinds = await page.evaluate(reachOut, server.base);
    await settled(() => server.reached.length >= kinds.length);
    assert.deepEqual([...server.reached].sort(), [...kinds].sort(), "what reached the server");
  } finally {
    server.close();
  }
});
