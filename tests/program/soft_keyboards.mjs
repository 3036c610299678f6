// How a phone's or tablet's own keyboard puts an entry into the page: the
// one description of the ways it does, which keyboard_test.mjs types in
// every engine: through a driver's own soft keyboard where it has one
// (Chromium's, through the DevTools protocol), and elsewhere as the same
// events replayed on the element that has the keyboard (replay, below).
//
// A step is an edit of that element, the terminal's text field, at its
// caret, as such a keyboard makes it:
//   { insert: TEXT }             TEXT put in as text input; with key229: true,
//                                between a keydown and a keyup of keyCode 229,
//                                as Android's keyboards send each key
//   { compose: TEXT }            the word being composed is now TEXT (the first
//                                begins a composition), between keys of 229
//   { commit: TEXT }             the composition ends, as TEXT, between keys of 229
//   { erase: true }              Backspace: the character before the caret
//                                deleted, between keys of 229
//   { replace: N, by: TEXT }     the N characters before the caret replaced by
//                                TEXT, as an autocorrection or a prediction does
// or what a keyboard sends otherwise, which the driver gives as it gives a
// physical keyboard's:
//   { press: KEY }               a key, as Android's Enter and iOS's keys come
//   { paste: TEXT }              TEXT pasted
const ENTER = { press: "Enter" };
const keys229 = (text) => [...text].map((character) => ({ insert: character, key229: true }));
const composed = (text) => [...text].map((_, end) => ({ compose: text.slice(0, end + 1) }));
// The character a thumb hits beside the one it meant.
const slip = (character) => (character === "9" ? "8" : "9");
const mistyped = (text) => text.slice(0, -1) + slip(text.at(-1));

// Each way: the steps that type ENTRY and hand it over, and the steps that
// press one key at the pause (only what a keyboard sends for one key: the
// rest of a word would come after the program's end).
export const WAYS = [
  {
    name: "Android: a key at a time, keyCode 229 and its character as text",
    entry: (entry) => [...keys229(entry), ENTER],
    pause: keys229("k"),
  },
  {
    name: "a word composed, then committed at Enter",
    entry: (entry) => [...composed(entry), { commit: entry }, ENTER],
    pause: [{ compose: "k" }, { commit: "k" }],
  },
  {
    name: "a word composed, then committed at a space",
    entry: (entry) => [...composed(entry), { commit: entry + " " }, ENTER],
    pause: [{ compose: "k" }, { commit: "k" }],
  },
  {
    name: "a word composed, then a suggestion tapped",
    entry: (entry) => [{ compose: entry[0] }, { commit: entry + " " }, ENTER],
    pause: [{ compose: "k" }, { commit: "k" }],
  },
  {
    name: "a word committed together with its line break",
    entry: (entry) => [{ insert: entry + "\n", key229: true }],
    pause: [{ insert: "k\n", key229: true }],
  },
  {
    name: "Backspace as keyCode 229 with a deletion",
    entry: (entry) => [...keys229(mistyped(entry)), { erase: true }, ...keys229(entry.at(-1)), ENTER],
    pause: keys229("k"),
  },
  {
    name: "a composed word replaced by its autocorrection",
    entry: (entry) => [...composed(mistyped(entry)), { commit: entry }, ENTER],
    pause: [{ compose: "k" }, { commit: "k" }],
  },
  {
    name: "iOS: a key, then the prediction's word and a space",
    entry: (entry) => [{ press: entry[0] }, { replace: 1, by: entry + " " }, ENTER],
    pause: [{ press: "k" }],
  },
  {
    name: "dictation: the entry at once, with no key",
    entry: (entry) => [{ insert: entry }, ENTER],
    pause: [{ insert: "k" }],
  },
  {
    name: "a paste of the whole line",
    entry: (entry) => [{ paste: entry + "\n" }],
    pause: [{ paste: "k" }],
  },
];

// Whether a step is an edit, which replay and a driver's soft keyboard
// make, rather than a key or a paste.
export const isEdit = (step) => !("press" in step) && !("paste" in step);

// Makes STEPS, edits, on the element that has the keyboard, with the events
// a browser gives for them, each edit done as the browser would do it. Run
// in the page: it uses nothing from outside.
export function replay(steps) {
  const field = document.activeElement;
  const key229 = (type) => {
    const event = new KeyboardEvent(type, { key: "Unidentified", bubbles: true, cancelable: true });
    Object.defineProperty(event, "keyCode", { value: 229 });
    field.dispatchEvent(event);
  };
  const composition = (type, data) =>
    field.dispatchEvent(new CompositionEvent(type, { data, bubbles: true }));
  const edit = (inputType, start, end, text, data, isComposing = false) => {
    const init = { inputType, data, isComposing, bubbles: true };
    field.dispatchEvent(new InputEvent("beforeinput", { ...init, cancelable: true }));
    field.setRangeText(text, start, end, "end");
    field.dispatchEvent(new InputEvent("input", init));
  };
  for (const step of steps) {
    const caret = field.selectionStart;
    const keyed = step.key229 || !("insert" in step || "replace" in step);
    if (keyed) key229("keydown");
    if ("insert" in step) edit("insertText", caret, field.selectionEnd, step.insert, step.insert);
    else if ("replace" in step) edit("insertReplacementText", caret - step.replace, caret, step.by, null);
    else if ("erase" in step) edit("deleteContentBackward", caret - 1, caret, "", null);
    else {
      const text = step.compose ?? step.commit;
      if (!field.composing) {
        composition("compositionstart", "");
        field.composing = { start: caret, end: field.selectionEnd };
      }
      const { start, end } = field.composing;
      composition("compositionupdate", text);
      edit("insertCompositionText", start, end, text, text, true);
      field.composing.end = start + text.length;
      if ("commit" in step) {
        composition("compositionend", text);
        field.composing = null;
      }
    }
    if (keyed) key229("keyup");
  }
}
