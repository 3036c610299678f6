// The ways a phone's or tablet's soft keyboard puts an entry into the
// page, described once. keyboard_test.mjs types each way in every engine.
// Where a driver has its own soft keyboard (Chromium's, through the
// DevTools protocol), it types through that. Elsewhere, replay (below)
// fires the same events on the element that has the keyboard.
//
// A step is one edit of the terminal's text field at its caret, as such a
// keyboard makes it:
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
// A step may also be something the keyboard sends otherwise. The driver
// sends it as it sends a physical keyboard's input:
//   { press: KEY }               a key, as Android's Enter and iOS's keys come
//   { paste: TEXT }              TEXT pasted
const ENTER = { press: "Enter" };
const keys229 = (text) => [...text].map((character) => ({ insert: character, key229: true }));
const composed = (text) => [...text].map((_, end) => ({ compose: text.slice(0, end + 1) }));
// The character that a thumb hits next to the one it meant.
const slip = (character) => (character === "9" ? "8" : "9");
const mistyped = (text) => text.slice(0, -1) + slip(text.at(-1));

// Each way gives the steps that type ENTRY and send it, and the steps that
// press one key at the pause. The pause steps hold only what the keyboard
// sends for one key, because the rest of a word would come after the
// program has ended.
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

// Whether a step is an edit (made by replay or a driver's soft keyboard),
// rather than a key or a paste.
export const isEdit = (step) => !("press" in step) && !("paste" in step);

// Applies the edits STEPS to the element that has the keyboard. It fires
// the events a browser fires for each edit, and makes each edit as the
// browser would. It runs in the page, so it uses nothing from outside.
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
