"""What the demonstration prints, and how the tests start it.

This module describes the dialogue once, as a list of steps. The pipe,
terminal and Wine tests all walk the same steps. The texts come from the
README's session, and the cases come from dialogue_cases.json.
"""

import collections
import json
import os

import doc_blocks
import harness

# The texts are those of the README's session. session_test checks that
# session against the program on a terminal. In the session, a prompt is
# its line up to " : ", and the entry typed at it follows.
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "README.md")
# The README marks the block with <!-- test: session --> on the line before its fence.
SESSION_MARKER = "test: session"
_SESSION = doc_blocks.block_text(README, SESSION_MARKER)
_LINES = _SESSION.splitlines()
PROMPT_END = " : "
_PROMPTED = [line for line in _LINES if PROMPT_END in line]
PROMPT_A1, PROMPT_B1, PROMPT_A2, PROMPT_B2 = [
    line[: line.index(PROMPT_END) + len(PROMPT_END)] for line in _PROMPTED
]
# The entries of the README's session, and the same entries as typed,
# one line each.
SESSION = [line[line.index(PROMPT_END) + len(PROMPT_END) :] for line in _PROMPTED]
SESSION_LINES = "".join(entry + "\n" for entry in SESSION)

# What comes before the first prompt: the title, the sum and the float heading.
_OPENING, _AFTER_B1 = _SESSION.split(_PROMPTED[1] + "\n")
OPENING = _OPENING[: -len(_PROMPTED[0] + "\n")]
# The quotient's line up to its value, and what follows it up to the next prompt.
_QUOTIENT_LINE, _REST = _AFTER_B1.split("\n", 1)
QUOTIENT = _QUOTIENT_LINE[: _QUOTIENT_LINE.index("-> ") + len("-> ")]
DOUBLE_HEADING = "\n" + _REST[: _REST.index(_PROMPTED[2])]
# The README cannot show a trailing blank, but the pause ends in one. The
# cursor waits after it, as after each prompt.
POSIX_PAUSE = _LINES[-1] + " "


class Show:
    """Text the program prints."""

    def __init__(self, text):
        self.text = text


class Ask:
    """A prompt, after which the program reads one entry."""

    def __init__(self, prompt):
        self.text = prompt


class Result:
    """The quotient, printed in one of several ways."""

    def __init__(self, renderings):
        self.renderings = renderings


def dialogue(quotients, comparison):
    """The steps of one run up to the pause. The quotient is one of the
    renderings in quotients; comparison is the line the comparison prints."""
    return [
        Show(OPENING),
        Ask(PROMPT_A1),
        Ask(PROMPT_B1),
        Show(QUOTIENT),
        Result(quotients),
        Show(DOUBLE_HEADING),
        Ask(PROMPT_A2),
        Ask(PROMPT_B2),
        Show(comparison),
    ]


def transcripts(quotients, comparison):
    """Every output the run may print up to the pause, with POSIX line ends,
    when the entries come through a pipe (so they are not echoed)."""
    texts = [""]
    for step in dialogue(quotients, comparison):
        if isinstance(step, Result):
            texts = [text + rendering for text in texts for rendering in step.renderings]
        else:
            texts = [text + step.text for text in texts]
    return texts


# An entry for Ask that the test does not type. Either an earlier line
# already held it, so the program does not wait, or no prompt comes.
TYPED_AHEAD = None
# An entry for Ask: the end of input.
END_OF_INPUT = "\x04"

# The dialogue's cases, from dialogue_cases.json. The pipe, terminal, page
# and step tests read them; the page's tests read them through
# dialogue_cases.mjs. The README's table shows those that readme_cases.py
# names. Each case gives what is typed, the quotient's renderings and the
# comparison's line. Each test runs every case it can. Three flags limit
# that:
# - "pipe only": only the pipe test runs the case, because a terminal or
#   the page cannot type its text.
# - "ends input": the lines end before the reads do. A test that types the
#   case then sends the end of input (Ctrl-D).
# - "stepped": the page's step test steps the case against gdb. Only one
#   case for each way the dialogue goes has it, because each is a whole
#   run of steps in each engine.
# 0/0 has two renderings. It is a NaN, and the processor chooses its sign
# bit: x86 sets it; ARM, RISC-V, POWER and IBM Z leave it clear. With
# software floating point (ARM's armel), the compiler's runtime library
# chooses it. The C library prints a set sign bit as "-".
Case = collections.namedtuple("Case", "typed quotients comparison pipe_only ends_input")
with open(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogue_cases.json"), encoding="utf-8"
) as _file:
    CASES = {
        case["name"]: Case(
            case["typed"],
            tuple(case["quotient"]),
            case["comparison"] + "\n",
            case.get("pipe only", False),
            case.get("ends input", False),
        )
        for case in json.load(_file)
    }


def entries(case):
    """A case's entries for walk, one for each prompt. Each line of the
    case goes to the first prompt that waits for it, whole. Each further
    number on that line gets TYPED_AHEAD at the next prompt. If the lines
    run out first, the case's END_OF_INPUT comes next, if it ends its
    input. The rest are TYPED_AHEAD, because no prompt waits after the end
    of input or after a read that failed."""
    steps = []
    for line in case.typed.splitlines():
        steps += [line] + [TYPED_AHEAD] * (len(line.split()) - 1)
    prompts = sum(isinstance(step, Ask) for step in dialogue(case.quotients, case.comparison))
    ends = [END_OF_INPUT] if case.ends_input else []
    return (steps + ends + [TYPED_AHEAD] * prompts)[:prompts]


def walk(console, case):
    """Drives CONSOLE through one run of CASE, up to the pause. It calls
    console.show(text), console.ask(prompt, entry) and
    console.result(renderings), and each call waits for its step."""
    pending = entries(case)
    for step in dialogue(case.quotients, case.comparison):
        if isinstance(step, Ask):
            console.ask(step.text, pending.pop(0))
        elif isinstance(step, Result):
            console.result(step.renderings)
        elif step.text:
            console.show(step.text)


class Target:
    """The command that starts the program and the platform it was built for."""

    command = []
    windows = False
    # True when the pause comes from the host's command interpreter. That
    # is so on Windows, and in the WebAssembly build, whose host supplies
    # the pause.
    host_pause = False


def target_arguments(parser):
    """Adds the arguments that every script which runs the program takes."""
    parser.add_argument("--windows", action="store_true", help="expect what the Windows build prints")
    parser.add_argument("--host-pause", action="store_true", help="the pause is the host's interpreter's")
    parser.add_argument("command", nargs="+", help="starts the program, under an emulator if need be")


def take_target(arguments):
    Target.command = arguments.command
    Target.windows = arguments.windows
    Target.host_pause = arguments.host_pause or arguments.windows


def main(description):
    """Runs the tests of a script that takes only the program's command."""
    parser = harness.parser(description)
    target_arguments(parser)
    harness.main(parser, take_target)
