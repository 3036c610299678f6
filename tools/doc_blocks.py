"""Reads the blocks that README.md and HACKING.md mark. A marked block is
the fenced block right after a line such as <!-- ci: NAME --> or
<!-- test: session -->.

A marker's line must appear exactly once, and the line after it must open
a fence (``` and any words). The block ends at the next line that starts
with ```, and that line must be ``` alone. Anything else is an error that
names the marker. .ci/block and tests/program/readme_session.mjs read
blocks by the same rules. tests/tools/doc_blocks_cases.json holds the cases
for all three readers. doc_blocks_test checks this module and .ci/block;
doc_blocks_test_node checks the page tests' reader, where Node is found."""

FENCE = "```"


def block_span(text, marker, where):
    """Returns the offsets in TEXT where the marked block starts and ends:
    the first line after the opening fence, and the closing fence itself.
    WHERE names TEXT in errors."""
    marker_line = "<!-- %s -->" % marker
    lines, offset = [], 0
    for line in text.split("\n"):
        lines.append((offset, line))
        offset += len(line) + 1
    marked = [at for at, (_, line) in enumerate(lines) if line == marker_line]
    if len(marked) != 1:
        raise ValueError("%s has %d lines %r, not one" % (where, len(marked), marker_line))
    opening = marked[0] + 1
    if opening == len(lines) or not lines[opening][1].startswith(FENCE):
        raise ValueError("%s: %r is not followed by a fenced block" % (where, marker_line))
    for offset, line in lines[opening + 1 :]:
        if line.startswith(FENCE):
            if line != FENCE:
                raise ValueError(
                    "%s: the block after %r closes with %r, not %r alone" % (where, marker_line, line, FENCE)
                )
            return lines[opening + 1][0], offset
    raise ValueError("%s: the block after %r has no closing fence" % (where, marker_line))


def block_text(path, marker):
    """Returns the text of the block that MARKER marks in the file at PATH."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    start, end = block_span(text, marker, path)
    return text[start:end]
