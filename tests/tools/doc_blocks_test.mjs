// Checks that the page tests' reader of the docs' marked blocks (markedBlock)
// finds the block of every case in doc_blocks_cases.json, or fails with an
// error that names the marker. doc_blocks_test checks the other two readers.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { markedBlock } from "../program/readme_session.mjs";

const table = JSON.parse(readFileSync(new URL("doc_blocks_cases.json", import.meta.url), "utf8"));
const scratch = mkdtempSync(join(tmpdir(), "doc-blocks-"));
let failed = 0;
try {
  for (const { name, doc, block } of table.cases) {
    const path = join(scratch, "case.md");
    writeFileSync(path, doc);
    try {
      if (block === null) {
        assert.throws(
          () => markedBlock(path, table.marker),
          (error) => error.message.includes(table.marker),
        );
      } else {
        const lines = markedBlock(path, table.marker);
        assert.equal(lines.map((line) => `${line}\n`).join(""), block);
      }
      console.log(`ok: ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL: ${name}: ${error.message}`);
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
