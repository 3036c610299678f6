// The page's terminal: xterm.js, with xterm-pty's globals beside it,
// opened at the columns and the font that the page's width fits, and
// fitted again as the window changes; with the keys it leaves to the
// page, and a phone's or tablet's own keyboard read as it edits
// (soft-keyboard.mjs). Each run gives it a console of its own
// (run-console.mjs).
import { isSoftKey, readSoftKeyboard } from "./soft-keyboard.mjs";

// The most columns the terminal has (80, as a console has) and the fewest
// it is given: the README's session's longest line, the title, takes 53
// with the tab before it, and one column is to spare. A failed read runs
// lines together into longer ones, which wrap where the columns are fewer.
const COLUMNS = 80;
const FEWEST_COLUMNS = 54;
const FONT_SIZE = 15;
const FONT_FAMILY = "courier-new, courier, monospace";

// Columns and font for the width the page has: as many columns as fit at
// the usual font, up to 80, and on a phone the font that fits the fewest.
// Where the layout puts the code beside the console (1100 pixels wide or
// more), the console's column asks for all 80 (--columns): the font then
// shrinks to fit them, so that a line a failed read runs together does
// not wrap.
function fitted(width) {
  const wanted = Number(getComputedStyle(document.getElementById("terminal")).getPropertyValue("--columns"));
  const measure = document.createElement("canvas").getContext("2d");
  const cellWidth = (size) => {
    measure.font = size + "px " + FONT_FAMILY;
    return measure.measureText("W").width;
  };
  let fontSize = FONT_SIZE;
  const fewest = wanted || FEWEST_COLUMNS;
  while (fontSize > 6 && fewest * cellWidth(fontSize) > width) fontSize--;
  return { fontSize, cols: Math.max(1, Math.min(COLUMNS, Math.floor(width / cellWidth(fontSize)))) };
}

// Room for the terminal: the page's width, less the page's margins, the
// terminal's own padding and two pixels, as xterm.js rounds a cell to whole
// device pixels.
function room() {
  const element = document.getElementById("terminal");
  const style = getComputedStyle(element);
  const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const body = getComputedStyle(document.body);
  const margins = parseFloat(body.marginLeft) + parseFloat(body.marginRight);
  // On a wide screen the console has a column of its own.
  const column = getComputedStyle(document.getElementById("run")).gridTemplateColumns.split(" ")[0];
  const width = column?.endsWith("px") ? parseFloat(column) : document.documentElement.clientWidth - margins;
  return width - padding - 2;
}

// The rows the page's layout gives the terminal at its width (--rows):
// fewer where the code is beside the console (1100 pixels wide or more),
// so that the picture of memory below the console is in view with it.
const rows = () =>
  Number(getComputedStyle(document.getElementById("terminal")).getPropertyValue("--rows")) || 24;

function fit(terminal) {
  const { fontSize, cols } = fitted(room());
  if (terminal.options.fontSize !== fontSize) terminal.options.fontSize = fontSize;
  if (terminal.cols !== cols || terminal.rows !== rows()) terminal.resize(cols, rows());
}

// Opens the terminal from CODE, the text of xterm.js and xterm-pty:
// { terminal, softKeyboard }.
export function openTerminal(code) {
  // xterm.js, then xterm-pty, define their globals as the plain script
  // they are; the page's policy lets it run by its hash.
  const script = document.createElement("script");
  script.textContent = code;
  document.head.append(script);
  const { fontSize, cols } = fitted(room());
  const terminal = new globalThis.Terminal({
    screenReaderMode: true,
    cursorBlink: true,
    rows: rows(),
    cols,
    fontSize,
    fontFamily: FONT_FAMILY,
  });
  const element = document.getElementById("terminal");
  terminal.open(element);
  // The keys xterm.js reads: not a soft keyboard's, whose edits are read as
  // they come, nor Tab, which moves on from the terminal as from any field,
  // so that a keyboard alone reaches the rest of the page (the program
  // reads no tab).
  terminal.attachCustomKeyEventHandler((event) => !isSoftKey(event) && event.key !== "Tab");
  const softKeyboard = readSoftKeyboard(terminal, element);
  addEventListener("resize", () => fit(terminal));
  return { terminal, softKeyboard };
}
