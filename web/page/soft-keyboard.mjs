// Passes what a phone's or tablet's on-screen keyboard types to the
// terminal, edit by edit. Such a keyboard sends no real key presses.
// Instead it edits the terminal's hidden text field. Around its edits it
// sends keydown events with keyCode 229 ("Unidentified"), or no keydown at
// all. An edit may insert a character or a word, compose a word and commit
// it (at a space, at Enter, or by a tapped suggestion), replace a word by
// an autocorrection or a prediction, delete before the caret, or insert
// dictated text.
//
// xterm.js reads such edits back from the field on a timer after their
// keydown. The page keeps xterm.js's screen reader mode on, and in that
// mode the timer is xterm.js's only way of reading them. Edits that come
// close together then lose or double characters. So this module turns off
// xterm.js's handling of compositions, and the page's key handler
// (isSoftKey, below) turns off its handling of keyCode 229. This module
// then reads every edit from the field's input event. It sends each
// character the edit removed as one Backspace (DEL), each character it
// inserted as typed, and a line break as Enter. The line discipline
// therefore ends up with the same line as the field shows, whatever the
// keyboard did to get there, and it echoes that line.
//
// xterm.js keeps handling the keys it handles itself: a physical
// keyboard's keys, and a paste. For those, the field's edit is only an
// echo of what xterm.js already sent, and this module sends nothing.
//
// The alternative was a native text field for the line on touch screens.
// It would have needed a way to tell a touch screen from a keyboard, and a
// second way to edit, echo and hand over a line beside the terminal's.
const ERASE = "\x7f";
const ENTER = "\r";

// Whether EVENT comes from an on-screen keyboard, which xterm.js must
// ignore. terminal.mjs uses this in xterm.js's custom key event handler.
export const isSoftKey = (event) => event.keyCode === 229 || event.isComposing;

export function readSoftKeyboard(terminal, element) {
  const field = terminal.textarea;
  // The field as it was before the edit being read.
  let known = field.value;
  // True when xterm.js has sent the key being pressed, so that the edit
  // that follows is only an echo.
  let keySent = false;

  for (const name of ["compositionstart", "compositionupdate", "compositionend"])
    element.addEventListener(name, (event) => event.stopPropagation(), { capture: true });
  terminal.onKey(() => (keySent = true));
  element.addEventListener("keydown", () => (keySent = false), { capture: true });
  field.addEventListener("keyup", () => {
    keySent = false;
    known = field.value;
  });
  // xterm.js empties the field between edits, for Enter and for a paste.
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
    // The line discipline has handed the line over and forgotten it, so
    // the field drops it too.
    const handedOver = known.lastIndexOf("\n");
    if (handedOver >= 0) known = field.value = known.slice(handedOver + 1);
  });
  return {
    // A new run starts with an empty line, so the field is emptied too.
    clear: () => (known = field.value = ""),
  };
}
