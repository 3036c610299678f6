// Makes the page: one file that holds everything it needs (the terminal, its
// line discipline, the program as WebAssembly and the code that runs it), so
// that it opens straight from disk and can be copied to any web host.
//
// The module goes in as binaryen's wasm-opt makes it: through Asyncify, so
// that its reads and its pause can wait for the terminal in every engine
// (asyncify.mjs), for size, and without its debug sections, which the page
// has no use for. It and the terminal's code go in compressed, as base64 of
// gzip, which the page undoes with the browser's DecompressionStream.
//
// The source the page shows beside the console is put in as it is made,
// from the files named, each where page.html names it by its file name
// (@@NUMERO_H@@ for numero.h).
//
//   node make-page.mjs --program PROGRAM.wasm --wasm-opt WASM_OPT --modules NODE_MODULES
//       --source FILE... --out PAGE.html
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { gzipSync } from "node:zlib";
import { WAITING_IMPORTS } from "./asyncify.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: {
    program: { type: "string" },
    "wasm-opt": { type: "string" },
    modules: { type: "string" },
    source: { type: "string", multiple: true, default: [] },
    out: { type: "string" },
  },
});
if (!values.program || !values["wasm-opt"] || !values.modules || !values.out) {
  process.stderr.write(
    "usage: node make-page.mjs --program PROGRAM.wasm --wasm-opt WASM_OPT --modules NODE_MODULES --source FILE... --out PAGE.html\n",
  );
  process.exit(2);
}

const text = (path) => readFileSync(path, "utf8");
// No script may point the browser's tools at a source map to fetch, and
// script text inside the page must not end its own element.
const withoutSourceMap = (code) => code.replace(/^\/\/# sourceMappingURL=.*$/gm, "");
const inScript = (code) => withoutSourceMap(code).replace(/<\/script/gi, "<\\/script");
// The page's own modules, as one: each one's imports are the ones before it.
const ownModules = ["interpreter.mjs", "console-wasi.mjs", "asyncify.mjs", "soft-keyboard.mjs", "page.mjs"]
  .map((name) =>
    text(join(here, name))
      .replace(/^import .*;\n/gm, "")
      .replace(/^export /gm, ""),
  )
  .join("\n");

const packed = (bytes) =>
  gzipSync(bytes, { level: 9 })
    .toString("base64")
    .replace(/.{1,76}/g, "$&\n");
const waiting = ["--asyncify", "--pass-arg=asyncify-imports@" + WAITING_IMPORTS.join(",")];
const module = execFileSync(values["wasm-opt"], [
  ...["--strip-debug", "--strip-producers", ...waiting, "-Oz"],
  ...[values.program, "-o", "-"],
]);
// Plain scripts, in the order the page's code needs them: xterm.js, then xterm-pty.
const terminal = ["@xterm/xterm/lib/xterm.js", "xterm-pty/index.js"]
  .map((path) => withoutSourceMap(text(join(values.modules, path))))
  .join("\n;\n");

// The page's policy lets it load nothing and connect nowhere: it may run
// its own scripts alone, each known by its hash (its module, and the
// terminal's code once unpacked), compile WebAssembly, and take the inline
// styles that the terminal sets.
const hash = (code) => `'sha256-${createHash("sha256").update(code).digest("base64")}'`;
const policy = (scripts) =>
  [
    "default-src 'none'",
    `script-src ${scripts.map(hash).join(" ")} 'wasm-unsafe-eval'`,
    "style-src 'unsafe-inline'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");

const page = `\n${inScript(ownModules)}\n`;
const escaped = (code) => code.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const sources = Object.fromEntries(
  values.source.map((path) => [basename(path).toUpperCase().replace(/\W/g, "_"), escaped(text(path))]),
);
const parts = {
  ...sources,
  XTERM_CSS: text(join(values.modules, "@xterm/xterm/css/xterm.css")),
  TERMINAL: packed(terminal),
  PROGRAM: packed(module),
  PAGE: page,
  POLICY: policy([page, terminal]),
};
const html = text(join(here, "page.html")).replace(/@@([A-Z_]+)@@/g, (_, name) => {
  if (!(name in parts)) throw new Error(`page.html asks for ${name}, which make-page.mjs was not given`);
  return parts[name];
});
writeFileSync(values.out, html);
