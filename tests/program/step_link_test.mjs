// Tests the link to a stop (web/page/step-link.mjs). The page must read
// back every link that it writes: the stop, the entries (with every kind
// of text in them), the stops that "Esci" went on from, and the
// breakpoints set. It must refuse, whole, any other fragment, even one
// that gives the same entries escaped another way.
//
//   node step_link_test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { MOST_LINK_CHARACTERS, followedLink, linkFragment } from "../../web/page/step-link.mjs";

const link = (stop, entries, finishes = [], breakpoints = []) => ({ stop, finishes, breakpoints, entries });

test("a fragment the page writes names its stop, its stops of Esci, its breakpoints and its entries again", () => {
  for (const written of [
    link(0, []),
    link(23, ["10", "4", "2.5", "7"]),
    link(7, ["", " 10 4 ", "2,5", "ciao"]),
    link(3, ["<img src=x onerror=alert(1)>", "a&voce=b", "#passo=9", "%41", "100%"]),
    link(5, ["così è", "数字", "😀"]),
    link(12, ["10"], [3, 8], [{ file: "numero.h", line: 44 }]),
    link(
      30,
      [],
      [],
      [
        { file: "numero.h", line: 31 },
        { file: "main.cpp", line: 9 },
      ],
    ),
    link(4, [], [0]),
  ]) {
    const fragment = linkFragment(written);
    assert.ok(fragment.startsWith("#passo="), fragment);
    assert.deepEqual(followedLink(fragment), written, fragment);
  }
  assert.equal(
    linkFragment(link(12, ["10"], [3], [{ file: "numero.h", line: 44 }])),
    "#passo=12&esci=3&punto=numero.h:44&voce=10",
  );
});

test("what the page could not follow, it does not write", () => {
  assert.equal(linkFragment(link(1, ["a\nb"])), null, "a line break");
  assert.equal(linkFragment(link(1, ["a\u0007"])), null, "a control character");
  assert.equal(linkFragment(link(1, ["x".repeat(MOST_LINK_CHARACTERS)])), null, "too long");
  assert.equal(linkFragment(link(1234567, [])), null, "a stop past any run's");
  const longest = linkFragment(link(1, ["x".repeat(MOST_LINK_CHARACTERS - "#passo=1&voce=".length)]));
  assert.equal(longest.length, MOST_LINK_CHARACTERS, "the longest it writes");
  assert.notEqual(followedLink(longest), null, "and follows");
});

test("a fragment the page would not write is refused", () => {
  for (const [why, hash] of [
    ["empty", ""],
    ["another syntax", "#step=3"],
    ["the stop not a number", "#passo=tre"],
    ["a stop with a sign", "#passo=-1"],
    ["a stop with a leading zero", "#passo=03"],
    ["a stop past any run's", "#passo=1234567"],
    ["no stop", "#voce=4"],
    ["the entries first", "#voce=4&passo=3"],
    ["another field", "#passo=3&voce=4&x=1"],
    ["an entry without its name", "#passo=3&4"],
    ["an entry with a line break", "#passo=3&voce=4%0A5"],
    ["an entry with a carriage return", "#passo=3&voce=4%0D"],
    ["an entry with a control character", "#passo=3&voce=%1B%5B2J"],
    ["an entry with a C1 control character", "#passo=3&voce=%C2%9B"],
    ["a broken escape", "#passo=3&voce=%E0%A4%A"],
    ["an escape that is not UTF-8", "#passo=3&voce=%FF"],
    ["longer than the page writes", "#passo=3&voce=" + "x".repeat(MOST_LINK_CHARACTERS)],
    ["without its #", "passo=3&voce=4"],
    ["a letter escaped that the page writes as it is", "#passo=3&voce=%41"],
    ["a comma the page escapes, as it is", "#passo=3&voce=2,5"],
    ["an escape in lower case", "#passo=3&voce=2%2c5"],
    ["an equals sign the page escapes, as it is", "#passo=3&voce=a=b"],
    ["a space as a plus", "#passo=3&voce=a+b"],
    ["markup as it is", "#passo=3&voce=<img src=x>"],
    ["a stop of Esci at the stop", "#passo=3&esci=3"],
    ["a stop of Esci past the stop", "#passo=3&esci=5"],
    ["the stops of Esci out of order", "#passo=9&esci=5&esci=2"],
    ["a stop of Esci twice", "#passo=9&esci=2&esci=2"],
    ["a stop of Esci not a number", "#passo=9&esci=due"],
    ["a stop of Esci after the breakpoints", "#passo=9&punto=main.cpp:17&esci=2"],
    ["a breakpoint without its line", "#passo=9&punto=main.cpp"],
    ["a breakpoint's line not a number", "#passo=9&punto=main.cpp:diciassette"],
    ["a breakpoint's line with a leading zero", "#passo=9&punto=main.cpp:017"],
    ["a breakpoint after the entries", "#passo=9&voce=4&punto=main.cpp:17"],
    ["a breakpoint's file with markup", "#passo=9&punto=<b>:17"],
  ])
    assert.equal(followedLink(hash), null, why);
});
