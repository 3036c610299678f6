// The linter's rules for the project's JavaScript: the page's code, which
// runs in a browser, and the scripts that make it and test it, which run
// under Node and hand functions to the browser to run. The rules are named
// here, rather than taken from a shared set, so that this file needs no
// package beside it (the linter is installed in the build folder: see
// cmake/Lint.cmake); the globals likewise.
const browser = Object.fromEntries(
  [
    "Blob",
    "ClipboardEvent",
    "CompositionEvent",
    "DataTransfer",
    "DecompressionStream",
    "Event",
    "InputEvent",
    "KeyboardEvent",
    "MessageChannel",
    "MutationObserver",
    "ResizeObserver",
    "Response",
    "TextDecoder",
    "WebSocket",
    "WebAssembly",
    "XMLHttpRequest",
    "addEventListener",
    "atob",
    "cancelAnimationFrame",
    "crypto",
    "document",
    "fetch",
    "getComputedStyle",
    "location",
    "navigator",
    "performance",
    "requestAnimationFrame",
    "window",
  ].map((name) => [name, "readonly"]),
);
const node = Object.fromEntries(["Buffer", "SharedArrayBuffer", "process"].map((name) => [name, "readonly"]));
const everywhere = Object.fromEntries(
  ["Atomics", "TextEncoder", "URL", "clearTimeout", "console", "globalThis", "setTimeout"].map((name) => [
    name,
    "readonly",
  ]),
);

const rules = {
  "constructor-super": "error",
  "for-direction": "error",
  "getter-return": "error",
  "no-async-promise-executor": "error",
  "no-class-assign": "error",
  "no-compare-neg-zero": "error",
  "no-cond-assign": "error",
  "no-const-assign": "error",
  "no-constant-binary-expression": "error",
  "no-constant-condition": "error",
  "no-dupe-args": "error",
  "no-dupe-class-members": "error",
  "no-dupe-else-if": "error",
  "no-dupe-keys": "error",
  "no-duplicate-case": "error",
  "no-duplicate-imports": "error",
  "no-empty": "error",
  "no-empty-pattern": "error",
  "no-fallthrough": "error",
  "no-func-assign": "error",
  "no-import-assign": "error",
  "no-inner-declarations": "error",
  "no-loss-of-precision": "error",
  "no-redeclare": "error",
  "no-self-assign": "error",
  "no-self-compare": "error",
  "no-shadow-restricted-names": "error",
  "no-sparse-arrays": "error",
  "no-this-before-super": "error",
  "no-undef": "error",
  "no-unreachable": "error",
  "no-unsafe-finally": "error",
  "no-unsafe-negation": "error",
  "no-unused-vars": "error",
  "no-useless-escape": "error",
  "no-var": "error",
  "prefer-const": "error",
  eqeqeq: "error",
  "use-isnan": "error",
  "valid-typeof": "error",
};

// web/'s rooms import one way only (web/ARCHITECTURE.md): the maker, the
// page and the Node runner from the shared room, and the shared room from
// none; none from outside web/.
const ROOMS = ["maker", "page", "node", "shared"];
const importsOnly = (...rooms) => ({
  "no-restricted-imports": [
    "error",
    {
      patterns: [
        {
          group: ["../../*", ...ROOMS.filter((room) => !rooms.includes(room)).map((room) => `../${room}/*`)],
          message: "web/'s rooms import one way: see web/ARCHITECTURE.md",
        },
      ],
    },
  ],
});

export default [
  {
    files: ["web/page/*.mjs", "web/shared/*.mjs"],
    languageOptions: { globals: { ...browser, ...everywhere } },
    rules,
  },
  {
    // Node's, with the functions they hand to a browser.
    files: [
      "web/maker/*.mjs",
      "web/node/*.mjs",
      "tests/**/*.mjs",
      "bench/**/*.mjs",
      "tools/*.mjs",
      "eslint.config.mjs",
    ],
    languageOptions: { globals: { ...node, ...browser, ...everywhere } },
    rules,
  },
  { files: ["web/page/*.mjs", "web/maker/*.mjs", "web/node/*.mjs"], rules: importsOnly("shared") },
  { files: ["web/shared/*.mjs"], rules: importsOnly() },
];
