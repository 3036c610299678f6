// What a phone's or tablet's own keyboard types, handed to the terminal as
// it comes. Such a keyboard presses no keys: it edits the terminal's hidden
// text field, with keydowns of keyCode 229 ("Unidentified") around its
// edits, or with none at all. It inserts a character or a word, composes a
// word and then commits it (at a space, at Enter, by a tapped suggestion),
// replaces a word by its autocorrection or a prediction, deletes before the
// caret, puts in dictated text.
//
// xterm.js reads those edits back a timer after their keydown, and as the
// page keeps its screen reader's mode on, that is its only reading of them:
// edits that come close together lose or double characters. So its reading
// of compositions is turned off here, and of keyCode 229 by the page's key
// handler (isSoftKey, below), and every edit is read as the field reports
// it, in its input event: what it removed goes to the terminal as one
// Backspace (DEL) a character, what it inserted as typed, a line break as
// Enter. The line discipline then holds the line as the field shows it,
// whatever the keyboard did to get there, and echoes it.
//
// Keys that xterm.js handles itself (a physical keyboard's, and a paste)
// stay with it: the field only echoes what it already sent.
//
// The other way, a native text field for the line on touch screens, would
// have needed telling a touch screen from a keyboard, and a second way to
// edit, echo and hand over a line beside the terminal's.
const ERASE = "\x7f";
const ENTER = "\r";

// A soft keyboard's key, which xterm.js must leave alone: terminal.mjs gives
// it its one key handler, which says so.
export const isSoftKey = (event) => event.keyCode === 229 || event.isComposing;

export function readSoftKeyboard(terminal, element) {
  const field = terminal.textarea;
  // The field as it was before the edit being read.
  let known = field.value;
  // xterm.js sent the key being pressed, so the edit it makes is an echo.
  let keySent = false;

  for (const name of ["compositionstart", "compositionupdate", "compositionend"])
    element.addEventListener(name, (event) => event.stopPropagation(), { capture: true });
  terminal.onKey(() => (keySent = true));
  element.addEventListener("keydown", () => (keySent = false), { capture: true });
  field.addEventListener("keyup", () => {
    keySent = false;
    known = field.value;
  });
  // xterm.js empties the field for Enter and for a paste, between edits.
  field.addEventListener("beforeinput", () => (known = field.value));
  field.addEventListener("input", (event) => {
    const before = Array.from(known);
    const after = Array.from(field.value);
    known = field.value;
    if (!keySent && !event.inputType?.startsWith("insertFromPaste")) {
      let same = 0;
      while (same < before.length && same < after.length && before[same] === after[same]) same++;
      const typed = ERASE.repeat(before.length - same) + after.slice(same).join("").replace(/\r?\n/g, ENTER);
      if (typed) terminal.input(typed, true);
    }
    keySent = false;
    // A line handed over is gone from the line discipline: so from the field.
    const handedOver = known.lastIndexOf("\n");
    if (handedOver >= 0) known = field.value = known.slice(handedOver + 1);
  });
  return {
    // A new run starts with an empty line, and so does the field.
    clear: () => (known = field.value = ""),
  };
}
