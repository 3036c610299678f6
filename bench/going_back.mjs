// Times going back through a run, and the controls that pass over steps,
// against stepping on, in one browser engine. It does three things.
// 1. The page takes the README's session a step at a time to its end. The
//    session is typed REPEAT times over, for a page whose main asks for it
//    that often. Each live "Passo" is timed until its stop's words are
//    said, to the frame that draws them.
// 2. RUNS times each, it presses "Indietro" from the last stop, and moves
//    the slider from the last stop to the first. Each is timed until its
//    stop is shown (its words said, and the console as it was there), to
//    the frame that draws it.
// 3. In a run of its own, it presses "Esci" wherever a call runs in main.
//    Elsewhere it presses "Passo oltre" and "Passo" in turn, to the end;
//    that "Passo" is not timed. Each is timed from the moment the program
//    stopped (the page's mark) to the frame that draws its stop.
// Each control should be no slower than a step, which is timed from its
// click. The ratios to "Passo", in the same run, say by how much. ENGINE
// and its browser are given as the page's tests take them
// (page_harness.mjs).
//
//   node going_back.mjs --engine ENGINE --browser PATH [--driver PATH]
//       --page PAGE --modules NODE_MODULES [--runs N] [--repeat N]
import { mkdtempSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import {
  launchEngine,
  pageWithScript,
  removeScratch,
  waitInPage,
} from "../tests/program/browsers/launch.mjs";
import { pageArguments } from "../tests/program/page_harness.mjs";
import { casesNamed, linesOf } from "../tests/program/dialogue_cases.mjs";

const values = pageArguments({
  runs: { type: "string", default: "21" },
  repeat: { type: "string", default: "1" },
});
const runs = Number(values.runs);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// Runs in the page. It times ACT (a click on a button, or the slider
// moved) until the stop whose words begin with SAID is shown, with the
// console's ROWS if given, to the frame that draws it, and returns { ms }.
// It returns { read: true } untimed if the program waits for the console
// first, and { ended: true } if the program ends. A stop shown between two
// frames is drawn by the next frame, and timed at that frame's start. A
// stop shown while a frame runs its callbacks (the terminal draws its rows
// there) is drawn by that frame, and timed then.
const timer = () => {
  const rows = () => document.querySelector(".xterm-rows").textContent;
  window.consoleRows = rows;
  // Whether a frame is running its callbacks: from the first of them,
  // this one, to the first task after the frame.
  let inFrame = false;
  const after = new MessageChannel();
  after.port1.onmessage = () => (inFrame = false);
  const frames = () => {
    inFrame = true;
    after.port2.postMessage(null);
    requestAnimationFrame(frames);
  };
  requestAnimationFrame(frames);
  window.atItsFrame = (then) => (inFrame ? then() : requestAnimationFrame(then));
  window.timed = (act, said, expected) =>
    new Promise((resolve) => {
      const start = performance.now();
      const shown = () =>
        document.getElementById("step-said").textContent.startsWith(said) &&
        (expected === null || rows() === expected);
      let done = false;
      const stop = () => {
        done = true;
        observer.disconnect();
      };
      const finish = (result) => {
        stop();
        resolve(result);
      };
      const check = () => {
        if (done) return;
        if (shown()) {
          stop();
          window.atItsFrame(() => resolve({ ms: performance.now() - start }));
        } else if (act === "step" && document.activeElement?.classList.contains("xterm-helper-textarea"))
          finish({ read: true });
        else if (act === "step" && document.getElementById("status").textContent) finish({ ended: true });
        else requestAnimationFrame(check);
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      const slider = document.getElementById("stop");
      if (act === "back") document.getElementById("back").click();
      else if (act === "step") document.getElementById("step").click();
      else if (["next", "finish", "into"].includes(act)) {
        // On from the moment the program stops at the stop the control reaches.
        const before = document.getElementById("step-said").textContent;
        const button = document.getElementById(act === "into" ? "step" : act);
        if (button.disabled) return resolve({ disabled: true });
        let over = false;
        const end = (result) => {
          over = true;
          watching.disconnect();
          resolve(result);
        };
        const reached = () => {
          if (over) return;
          const said = document.getElementById("step-said").textContent;
          if (!document.getElementById("step").disabled && said !== before) {
            over = true;
            watching.disconnect();
            const [stopped] = performance.getEntriesByName("numero-stopped").slice(-1);
            window.atItsFrame(() => resolve({ ms: performance.now() - stopped.startTime }));
          } else if (document.activeElement?.classList.contains("xterm-helper-textarea")) end({ read: true });
          else if (document.getElementById("status").textContent) end({ ended: true });
          // The keyboard moves to the terminal without a change to the page.
          else requestAnimationFrame(reached);
        };
        observer.disconnect();
        // What the page shows, where the control's stop never comes.
        setTimeout(() => {
          if (!over)
            end({
              stuck: [
                before,
                document.getElementById("step-said").textContent,
                document.activeElement?.className,
                document.getElementById("step").disabled,
                document.getElementById("status").textContent,
              ].join(" | "),
            });
        }, 10000);
        const watching = new MutationObserver(reached);
        watching.observe(document.body, { subtree: true, childList: true, characterData: true });
        requestAnimationFrame(reached);
        button.click();
        return;
      } else {
        slider.value = String(act);
        slider.dispatchEvent(new Event("input", { bubbles: true }));
      }
      requestAnimationFrame(check);
    });
};

const scratch = mkdtempSync(join(dirname(resolve(values.page)), "going-back-"));
const url = pageWithScript(values.page, `(${timer})();`, scratch, "page.html");
const { engine, browser: executable, driver, modules } = values;
const browser = await launchEngine({ engine, browser: executable, driver, modules, scratch });
const times = { step: [], back: [], slider: [], next: [], finish: [] };
const wait = (page, condition, argument, what) => waitInPage(page, condition, argument, what, 20000);
// As wait, but a timeout says what the page showed.
const waitOrSay = async (page, condition, argument, what) => {
  try {
    return await wait(page, condition, argument, what);
  } catch (error) {
    const shown = await page.evaluate(() => [
      document.getElementById("step-said").textContent,
      document.activeElement?.className,
      [...document.querySelectorAll(".xterm-rows > div")]
        .map((row) => row.textContent.trimEnd())
        .filter(Boolean)
        .slice(-3),
    ]);
    throw new Error(`${error.message}; the page shows ${JSON.stringify(shown)}`);
  }
};
const progress = (line) => process.stderr.write(process.stderr.isTTY ? `\r${line}` : `${line}\n`);
try {
  const page = await browser.open(url, { phone: false });
  await wait(page, () => !document.getElementById("step-start").disabled, null, '"Passo passo"');
  await page.click("#step-start");
  await wait(page, () => !document.getElementById("step").disabled, null, "the first stop");
  // On to the end: at a read, the next entry typed, or a key at the pause.
  const entries = linesOf(casesNamed(["the README's session"])[0]);
  const repeated = () => Array(Number(values.repeat)).fill(entries).flat();
  const toType = repeated();
  const stops = [];
  for (let stop = 1; ; stop++) {
    stops.push(
      await page.evaluate(() => [document.getElementById("step-said").textContent, window.consoleRows()]),
    );
    progress(`going_back (${engine}): stop ${stop}`);
    const { ms, ended } = await page.evaluate(
      ([said]) => window.timed("step", said, null),
      [`Passo ${stop}:`],
    );
    if (ended) break;
    if (ms !== undefined) {
      times.step.push(ms);
      continue;
    }
    if (toType.length) {
      await page.type(toType.shift());
      await page.press("Enter");
    } else await page.press("k");
    const next = await wait(
      page,
      (said) =>
        document.getElementById("status").textContent ||
        (!document.getElementById("step").disabled &&
          document.getElementById("step-said").textContent.startsWith(said)),
      `Passo ${stop}:`,
      "the stop after the read",
    );
    if (typeof next === "string" && next.startsWith("Il programma")) break;
  }
  const last = stops.length - 1;
  for (let run = 0; run < runs; run++) {
    progress(`going_back (${engine}): run ${run + 1} of ${runs}`);
    const back = await page.evaluate(([said, rows]) => window.timed("back", said, rows), stops[last - 1]);
    times.back.push(back.ms);
    await page.evaluate(([at, said, rows]) => window.timed(at, said, rows), [last, ...stops[last]]);
    const slid = await page.evaluate(([said, rows]) => window.timed(0, said, rows), stops[0]);
    times.slider.push(slid.ms);
    await page.evaluate(([at, said, rows]) => window.timed(at, said, rows), [last, ...stops[last]]);
  }
  // A run of its own, to the end: "Esci" where it can, else "Passo oltre"
  // and "Passo" in turn, which goes into the calls "Esci" comes out of.
  await page.click("#step-start");
  await wait(page, () => !document.getElementById("step").disabled, null, "the first stop again");
  const again = repeated();
  let act = "into";
  for (let control = 1; ; control++) {
    progress(`going_back (${engine}): control ${control}`);
    // Stopped, or at its end.
    await wait(
      page,
      () => document.getElementById("status").textContent || !document.getElementById("step").disabled,
      null,
      `the stop before control ${control}`,
    );
    if (await page.evaluate(() => document.getElementById("status").textContent)) break;
    const inMain = await page.evaluate(() => document.getElementById("finish").disabled);
    act = !inMain ? "finish" : act === "next" ? "into" : "next";
    const { ms, read, ended, disabled, stuck } = await page.evaluate(
      (act) => window.timed(act, "", null),
      act,
    );
    if (ended) break;
    if (disabled) throw new Error(`control ${control}: ${act} is disabled at a stop`);
    if (stuck) throw new Error(`control ${control}: ${act} never stopped: ${stuck}`);
    if (ms !== undefined && act !== "into") times[act].push(ms);
    // At a read, the next entry typed, or a key at the pause; then the
    // control's stop, or the next read.
    // The console's last line, as the terminal shows it.
    const lastLine = () =>
      page.evaluate(
        () =>
          [...document.querySelectorAll(".xterm-rows > div")]
            .map((row) => row.textContent.replace(/\u00a0/g, " ").trimEnd())
            .filter((row) => row !== "")
            .at(-1) ?? "",
      );
    let waiting = read;
    while (waiting) {
      const before = await lastLine();
      // At the pause a key; at a prompt the next entry, or any number if
      // the entries are out (the times do not depend on them).
      if (before.endsWith(".")) await page.press("k");
      else {
        await page.type(again.shift() ?? "1");
        await page.press("Enter");
      }
      // On to the control's stop, the end, or another read: a new prompt.
      const next = await waitOrSay(
        page,
        (before) => {
          if (document.getElementById("status").textContent) return "ended";
          if (!document.getElementById("step").disabled) return "stopped";
          const rows = [...document.querySelectorAll(".xterm-rows > div")].map((row) =>
            row.textContent.replace(/\u00a0/g, " ").trimEnd(),
          );
          const last = rows.filter((row) => row !== "").at(-1) ?? "";
          // A prompt ends with ":", the pause with ". . .".
          return last !== before && (last.endsWith(":") || last.endsWith(".")) && "read";
        },
        before,
        "the stop after the read",
      );
      waiting = next === "read";
    }
    if (await page.evaluate(() => document.getElementById("status").textContent)) break;
  }
  if (process.stderr.isTTY) process.stderr.write("\n");
} finally {
  await browser.close();
  removeScratch(scratch);
}

const step = median(times.step);
console.log(browser.description);
console.log(`${"".padEnd(34)} ${"median ms".padStart(10)} ratio to "Passo"`);
for (const [what, list] of [
  [`"Passo", each live step (${times.step.length})`, times.step],
  [`"Indietro" from the last stop (${times.back.length})`, times.back],
  [`the slider, last to first (${times.slider.length})`, times.slider],
  [`"Passo oltre", from its stop (${times.next.length})`, times.next],
  [`"Esci", from its stop (${times.finish.length})`, times.finish],
])
  console.log(
    `${what.padEnd(34)} ${median(list).toFixed(1).padStart(10)} ${(median(list) / step).toFixed(3)}`,
  );
console.log("(the time is for the record, as the machine may be busy)");
