// The page's terminal. It is an xterm.js terminal; xterm-pty's globals
// are loaded beside it. openTerminal() opens it with the number of
// columns and the font size that fit the page's width, and fits it again
// whenever the window is resized. The terminal leaves some keys to the
// page (see openTerminal()). soft-keyboard.mjs reads the edits of a
// phone's or tablet's on-screen keyboard. Each run attaches a console of
// its own to the terminal (run-console.mjs).
import { isSoftKey, readSoftKeyboard } from "./soft-keyboard.mjs";

// COLUMNS is the most columns the terminal has: 80, like a console.
// FEWEST_COLUMNS is the fewest it is given. The longest line of the
// README's session is the title, which takes 53 columns with the tab
// before it; one more column is spare. A failed read runs lines together
// into longer ones, and those wrap when there are fewer than 80 columns.
const COLUMNS = 80;
const FEWEST_COLUMNS = 54;
const FONT_SIZE = 15;
const FONT_FAMILY = "courier-new, courier, monospace";

// Returns the font size and the number of columns for WIDTH pixels. The
// terminal gets as many columns as fit at FONT_SIZE, up to COLUMNS. On a
// phone, the font shrinks until FEWEST_COLUMNS fit. When the layout puts
// the code beside the console (1100 pixels wide or more), the CSS property
// --columns asks for all 80 columns. The font then shrinks to fit them, so
// that a line that a failed read ran together does not wrap.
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

// Returns the width available to the terminal: the page's width, less the
// body's margins, the terminal's padding and two pixels. The two pixels
// allow for xterm.js rounding each cell to whole device pixels.
function room() {
  const element = document.getElementById("terminal");
  const style = getComputedStyle(element);
  const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const body = getComputedStyle(document.body);
  const margins = parseFloat(body.marginLeft) + parseFloat(body.marginRight);
  // On a wide screen the console has a grid column of its own in #run.
  const column = getComputedStyle(document.getElementById("run")).gridTemplateColumns.split(" ")[0];
  const width = column?.endsWith("px") ? parseFloat(column) : document.documentElement.clientWidth - margins;
  return width - padding - 2;
}

// Returns the number of rows that the layout gives the terminal at the
// current width (the CSS property --rows). There are fewer rows when the
// code is beside the console (1100 pixels wide or more), so that the
// picture of memory below the console stays in view with it.
const rows = () =>
  Number(getComputedStyle(document.getElementById("terminal")).getPropertyValue("--rows")) || 24;

function fit(terminal) {
  const { fontSize, cols } = fitted(room());
  if (terminal.options.fontSize !== fontSize) terminal.options.fontSize = fontSize;
  if (terminal.cols !== cols || terminal.rows !== rows()) terminal.resize(cols, rows());
}

// Opens the terminal. CODE is the source text of xterm.js and xterm-pty.
// Returns { terminal, softKeyboard }.
export function openTerminal(code) {
  // xterm.js and then xterm-pty define their globals when run as a plain
  // script. The page's Content-Security-Policy allows this script by its
  // hash.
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
  // xterm.js ignores two kinds of key. It ignores an on-screen keyboard's
  // keys, because soft-keyboard.mjs reads their edits. It ignores Tab, so
  // that Tab moves the focus out of the terminal as out of any field. A
  // keyboard alone can then reach the rest of the page. The program never
  // reads a tab.
  terminal.attachCustomKeyEventHandler((event) => !isSoftKey(event) && event.key !== "Tab");
  const softKeyboard = readSoftKeyboard(terminal, element);
  addEventListener("resize", () => fit(terminal));
  return { terminal, softKeyboard };
}
