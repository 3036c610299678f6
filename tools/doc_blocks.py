"""The blocks that README.md and HACKING.md mark: a fenced block right after
a comment line such as <!-- ci: NAME --> or <!-- test: session -->. Each
marker must stand on exactly one line, and be followed by a fence; anything
else is an error that names the marker."""


def block_span(text, marker, where):
    """The offsets in TEXT of the marked block's lines, from the first after
    the opening fence to the closing fence itself. WHERE names TEXT in errors."""
    line = "<!-- %s -->\n" % marker
    lines_at = [at for at in _line_starts(text) if text.startswith(line, at)]
    if len(lines_at) != 1:
        raise ValueError("%s has %d lines %r, not one" % (where, len(lines_at), line.strip()))
    fence = lines_at[0] + len(line)
    if not text.startswith("```", fence):
        raise ValueError("%s: %r is not followed by a fenced block" % (where, line.strip()))
    start = text.index("\n", fence) + 1
    end = text.find("\n```\n", start - 1)
    if end < 0:
        raise ValueError("%s: the block after %r has no closing fence" % (where, line.strip()))
    return start, end + 1


def block_text(path, marker):
    """The text of the block in the file at PATH that MARKER marks."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    start, end = block_span(text, marker, path)
    return text[start:end]


def _line_starts(text):
    yield 0
    at = text.find("\n")
    while at >= 0:
        yield at + 1
        at = text.find("\n", at + 1)
