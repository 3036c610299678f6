// Lets a WebAssembly program wait for its host in every engine, with or
// without JavaScript Promise Integration. An import that returns a promise
// stops the program where it is. Once the promise settles, the program
// goes on from there, with the promise's value as the import's result.
//
// The module must have been through binaryen's Asyncify pass, with the
// list of imports that may wait (WAITING_IMPORTS; make-page.mjs passes
// it). That pass lets the program's stack be unwound into memory and
// rewound from it later. The import starts the unwinding and returns. Once
// the promise settles, the entry point is called again and rewinds to the
// import. The import, called again, ends the rewinding and returns the
// value.

import { PROBE_IMPORTS, PROBE_MODULE } from "./probe-code.mjs";

// "module.name" of each import that may return a promise: the reads, the
// pause, and the probes where the program may stop.
export const WAITING_IMPORTS = [
  "wasi_snapshot_preview1.fd_read",
  "env.system",
  `${PROBE_MODULE}.${PROBE_IMPORTS.stop}`,
];

// The unwound stack is kept in one page of memory of its own. The memory
// is grown for it, so the program's allocator never hands it out. It
// starts with a header of two 32-bit words: how far it is filled, and
// where it ends.
const PAGE = 65536;

export function asyncified(imports) {
  let exports = null;
  let data = 0;
  let pending = null;
  let rewinding = false;
  let result;

  const waiting = (call) =>
    function (...args) {
      if (rewinding) {
        rewinding = false;
        exports.asyncify_stop_rewind();
        return result;
      }
      const value = call(...args);
      if (!(value instanceof Promise)) return value;
      pending = value;
      new Int32Array(exports.memory.buffer, data, 2).set([data + 8, data + PAGE]);
      exports.asyncify_start_unwind(data);
      return 0;
    };

  const wrapped = {};
  for (const [module, functions] of Object.entries(imports)) {
    wrapped[module] = { ...functions };
    for (const name of Object.keys(functions)) {
      if (WAITING_IMPORTS.includes(module + "." + name)) wrapped[module][name] = waiting(functions[name]);
    }
  }

  return {
    imports: wrapped,
    // Runs the export ENTRY of INSTANCE to its end, waiting wherever an
    // import does; whatever it throws, the promise rejects with.
    async run(instance, entry) {
      exports = instance.exports;
      data = exports.memory.grow(1) * PAGE;
      for (;;) {
        exports[entry]();
        if (!pending) return;
        exports.asyncify_stop_unwind();
        const settling = pending;
        pending = null;
        result = await settling;
        rewinding = true;
        exports.asyncify_start_rewind(data);
      }
    },
  };
}
