// Makes the page: one HTML file that holds everything it needs (the
// terminal, its line discipline, the program as WebAssembly and the code
// that runs it). The page therefore opens straight from disk, and can be
// copied to any web host.
//
// The program comes as a debug build: unoptimised, with the compiler's
// line table. probes.mjs reads that table and puts in the probes that tell
// the page where the program is in the files shown. binaryen's wasm-opt
// then optimises the module for size and runs Asyncify on it, so that its
// reads, its pause and its stops can wait for the page in every engine
// (asyncify.mjs). The debug sections are dropped. The module and the
// terminal's code are embedded as base64 of gzip, and the page
// decompresses them with the browser's DecompressionStream.
//
// The source files shown beside the console are embedded as they are.
// Each goes where page.html names it: by its file name (@@NUMERO_H@@ for
// numero.h), or by the name before "=" in NAME=FILE. @@SOURCES@@ lists
// their names, in the order the probes number them. @@FACTS@@ holds what
// the page needs of the debug information, which the module no longer
// holds: the probed functions, by their probe numbers, with their
// parameters, variables and return types; which of them is main; and, by
// file and line, where a breakpoint stops (probes.mjs).
//
//   node make-page.mjs --program PROGRAM.wasm --wasm-opt WASM_OPT --modules NODE_MODULES
//       --source [NAME=]FILE [--source [NAME=]FILE ...] --out PAGE.html
//
// Each --source names one file that the page shows.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { createRequire } from "node:module";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { gzipSync } from "node:zlib";
import { WAITING_IMPORTS } from "../shared/asyncify.mjs";
import { withProbes } from "./probes.mjs";

// web/, whose page/ and shared/ the page is made of.
const web = join(dirname(fileURLToPath(import.meta.url)), "..");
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
    "usage: node make-page.mjs --program PROGRAM.wasm --wasm-opt WASM_OPT --modules NODE_MODULES --source [NAME=]FILE [--source [NAME=]FILE ...] --out PAGE.html\n",
  );
  process.exit(2);
}

const text = (path) => readFileSync(path, "utf8");
// Each source shown: its name on the page, and its file.
const shown = values.source.map((source) => {
  const [name, path] = source.includes("=") ? source.split("=", 2) : [basename(source), source];
  return { name, path };
});
// No script may point the browser's tools at a source map to fetch, and
// script text inside the page must not end its own element.
const withoutSourceMap = (code) => code.replace(/^\/\/# sourceMappingURL=.*$/gm, "");
const inScript = (code) => withoutSourceMap(code).replace(/<\/script/gi, "<\\/script");
// The page's own modules, as one: each one's imports are the ones before it.
// Their comments, a third of them, are for whoever reads the source, and
// so are their names and their layout: terser makes the one module as
// small as it can, which cuts it to under a third.
const ownModules = [
  ...["shared/interpreter.mjs", "page/console-wasi.mjs", "shared/probe-code.mjs", "shared/asyncify.mjs"],
  ...["page/soft-keyboard.mjs", "page/stepper.mjs", "page/number-text.mjs", "page/stop-state.mjs"],
  ...[
    "page/elements.mjs",
    "page/memory-picture.mjs",
    "page/run-views.mjs",
    "page/stop-history.mjs",
    "page/line-choice.mjs",
    "page/step-link.mjs",
    "page/terminal.mjs",
    "page/run-console.mjs",
    "page/page-address.mjs",
    "page/program-run.mjs",
    "page/breakpoints.mjs",
    "page/control-keys.mjs",
    "page/page.mjs",
  ],
]
  .map((name) =>
    text(join(web, name))
      // An import whole, over however many lines the formatter wraps it.
      .replace(/^import\b[^;]*;\n/gm, "")
      .replace(/^export /gm, ""),
  )
  .join("\n");
const { minify } = createRequire(join(values.modules, "terser"))("terser");
const { code: ownCode } = await minify(ownModules, { module: true, compress: true, mangle: true });

const packed = (bytes) =>
  gzipSync(bytes, { level: 9 })
    .toString("base64")
    .replace(/.{1,76}/g, "$&\n");
const waiting = ["--asyncify", "--pass-arg=asyncify-imports@" + WAITING_IMPORTS.join(",")];
// The probed program waits in the build folder, beside the page, for wasm-opt.
const probed = values.out + ".probed.wasm";
const {
  module: probedModule,
  functions,
  objectsOf,
  breakpointLines,
} = withProbes(
  readFileSync(values.program),
  shown.map(({ path }) => path),
);
writeFileSync(probed, probedModule);
// Optimised before Asyncify as well as after: the unoptimised program's
// every value in memory would leave Asyncify far more to save and restore.
const module = execFileSync(values["wasm-opt"], [
  ...["--strip-debug", "--strip-producers", "-Oz", ...waiting, "-Oz"],
  ...[probed, "-o", "-"],
]);
rmSync(probed);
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

const page = `\n${inScript(ownCode)}\n`;
const escaped = (code) => code.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const sources = Object.fromEntries(
  shown.map(({ name, path }) => [name.toUpperCase().replace(/\W/g, "_"), escaped(text(path))]),
);
const parts = {
  ...sources,
  SOURCES: escaped(JSON.stringify(shown.map(({ name }) => name))).replace(/"/g, "&quot;"),
  // JSON inside a script element, with no "<" that could end it.
  FACTS: JSON.stringify({ functions, objectsOf, breakpointLines }).replace(/</g, "\\u003c"),
  XTERM_CSS: text(join(values.modules, "@xterm/xterm/css/xterm.css")),
  TERMINAL: packed(terminal),
  PROGRAM: packed(module),
  PAGE: page,
  POLICY: policy([page, terminal]),
};
// page.html's own comments, in its markup and its styles, are for whoever
// reads the source, as the modules' are: they stay out of the page. Those
// of what goes in where "@@" names it (the terminal's styles) stay.
const layout = text(join(web, "page", "page.html"))
  .replace(/<!--[\s\S]*?-->\n?/g, "")
  .replace(/<style>[\s\S]*?<\/style>/, (style) => style.replace(/\/\*[\s\S]*?\*\/\n?/g, ""));
const html = layout.replace(/@@([A-Z_]+)@@/g, (_, name) => {
  if (!(name in parts)) throw new Error(`page.html asks for ${name}, which make-page.mjs was not given`);
  return parts[name];
});
writeFileSync(values.out, html);
