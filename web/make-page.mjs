// Makes the page: one file that holds everything it needs (the terminal, its
// line discipline, the program as WebAssembly and the code that runs it), so
// that it opens straight from disk and can be copied to any web host.
//
// The module goes in as binaryen's wasm-opt makes it, for size and without
// its debug sections, which the page has no use for: a fifth of its size.
//
//   node make-page.mjs --program PROGRAM.wasm --wasm-opt WASM_OPT --modules NODE_MODULES --out PAGE.html
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: {
    program: { type: "string" },
    "wasm-opt": { type: "string" },
    modules: { type: "string" },
    out: { type: "string" },
  },
});
if (!values.program || !values["wasm-opt"] || !values.modules || !values.out) {
  process.stderr.write("usage: node make-page.mjs --program PROGRAM.wasm --wasm-opt WASM_OPT --modules NODE_MODULES --out PAGE.html\n");
  process.exit(2);
}

const text = (path) => readFileSync(path, "utf8");
// Script text inside the page must not end its own element, nor point the
// browser's tools at a source map to fetch.
const inScript = (code) => code.replace(/<\/script/gi, "<\\/script").replace(/^\/\/# sourceMappingURL=.*$/gm, "");
// The page's own modules, as one: each one's imports are the ones before it.
const ownModules = ["interpreter.mjs", "console-wasi.mjs", "page.mjs"]
  .map((name) => text(join(here, name)).replace(/^import .*;\n/gm, "").replace(/^export /gm, ""))
  .join("\n");

const parts = {
  XTERM_CSS: text(join(values.modules, "@xterm/xterm/css/xterm.css")),
  XTERM: inScript(text(join(values.modules, "@xterm/xterm/lib/xterm.js"))),
  XTERM_PTY: inScript(text(join(values.modules, "xterm-pty/index.js"))),
  PROGRAM: execFileSync(values["wasm-opt"], ["-Oz", "--strip-debug", "--strip-producers", values.program, "-o", "-"])
    .toString("base64")
    .replace(/.{1,76}/g, "$&\n"),
  PAGE: inScript(ownModules),
};
const page = text(join(here, "page.html")).replace(/@@([A-Z_]+)@@/g, (_, name) => parts[name]);
writeFileSync(values.out, page);
