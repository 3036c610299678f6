#ifndef CONSOLE_PAUSE_H
#define CONSOLE_PAUSE_H

// Shows the console's "press a key" prompt and waits for one key press.
//
// On Windows this is the command interpreter's own pause. Elsewhere no shell
// has such a command, so the same prompt and wait are done in-process: one
// key read straight from the terminal, or, when standard input is not a
// terminal, at most one byte, returning at once at end of input.
void pauseConsole();

#endif
