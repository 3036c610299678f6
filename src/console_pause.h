#ifndef CONSOLE_PAUSE_H
#define CONSOLE_PAUSE_H

// Shows the console's "press a key" prompt and waits for one key press.
//
// On Windows, the program hands "pause" to the command interpreter. The
// WebAssembly build hands it to its host, which does the same job. On
// POSIX systems no shell has such a command, so the program shows the
// prompt of an Italian Windows console and waits itself. It reads one key straight from the terminal.
// When standard input is not a terminal, it reads at most one byte, and it
// returns at once at end of input.
void pauseConsole();

#endif
