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
    "MutationObserver",
    "Response",
    "TextDecoder",
    "WebSocket",
    "WebAssembly",
    "XMLHttpRequest",
    "addEventListener",
    "atob",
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
  ["Atomics", "URL", "clearTimeout", "console", "globalThis", "setTimeout"].map((name) => [name, "readonly"]),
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

export default [
  {
    files: ["web/page.mjs", "web/console-wasi.mjs", "web/asyncify.mjs", "web/interpreter.mjs"],
    languageOptions: { globals: { ...browser, ...everywhere } },
    rules,
  },
  {
    // Node's, with the functions they hand to a browser.
    files: ["web/make-page.mjs", "web/run-node.mjs", "tests/**/*.mjs", "bench/**/*.mjs", "eslint.config.mjs"],
    languageOptions: { globals: { ...node, ...browser, ...everywhere } },
    rules,
  },
];
