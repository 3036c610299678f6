#include "console_pause.h"

#include <cstdlib>
#include <iostream>

#ifdef _WIN32

void pauseConsole()
{
    // The interpreter writes to the same console or file as we do: without
    // this flush its prompt could land ahead of our last lines.
    std::cout.flush();
    static_cast<void>(std::system("pause"));
}

#else

#include <cerrno>
#include <csignal>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char pausePrompt[] = "Premere un tasto per continuare . . . ";

// The signals that end a program waiting at the prompt. Each of them must
// find the terminal put back before the program goes.
const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int endingSignalCount = sizeof endingSignals / sizeof endingSignals[0];

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void recordSignal(int signalNumber)
{
    caughtSignal = signalNumber;
}

// Not a terminal: take at most one byte, so a pipe still being written
// waits for it, while exhausted or closed input returns at once.
void consumeOneByte()
{
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    static_cast<void>(got);
}

// One key press, read straight from the terminal with line editing and echo
// off. The key may be a whole escape sequence, so one read takes all of it.
// The ending signals are blocked except inside pselect, so whenever one
// arrives the terminal is restored first and the signal, raised again with
// its old disposition, then ends the program as it would have.
void waitForKey(const termios& saved)
{
    sigset_t ending;
    sigset_t previousMask;
    sigemptyset(&ending);
    for (const int signalNumber : endingSignals) {
        sigaddset(&ending, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &ending, &previousMask);

    struct sigaction record = {};
    record.sa_handler = recordSignal;
    sigemptyset(&record.sa_mask);
    struct sigaction previous[endingSignalCount] = {};
    for (int i = 0; i < endingSignalCount; ++i) {
        sigaction(endingSignals[i], nullptr, &previous[i]);
        // An ignored signal stays ignored, as it would have without us.
        if (previous[i].sa_handler != SIG_IGN) {
            sigaction(endingSignals[i], &record, nullptr);
        }
    }

    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    caughtSignal = 0;
    while (caughtSignal == 0) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(STDIN_FILENO, &readable);
        const int ready = pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &previousMask);
        if (ready > 0) {
            char key[16];
            const ssize_t got = read(STDIN_FILENO, key, sizeof key);
            static_cast<void>(got);
            break;
        }
        if (ready < 0 && errno != EINTR) {
            break;
        }
    }

    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    for (int i = 0; i < endingSignalCount; ++i) {
        sigaction(endingSignals[i], &previous[i], nullptr);
    }
    if (caughtSignal != 0) {
        // Still blocked, so it waits until the mask below lets it through.
        raise(caughtSignal);
    }
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

} // namespace

void pauseConsole()
{
    std::cout << pausePrompt << std::flush;
    termios saved = {};
    if (isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0) {
        waitForKey(saved);
    } else {
        consumeOneByte();
    }
    std::cout << '\n' << std::flush;
}

#endif
