// The console's pause; console_pause.h says what it does. On Windows and
// under WASI, pauseConsole() hands "pause" to the host's command
// interpreter. Elsewhere this file shows the prompt of an Italian Windows
// console itself, and waits for one key. Where standard input is not a
// terminal, it reads at most one byte, and does not wait at its end.
#include "console_pause.h"

#include <iostream>

#if defined(_WIN32) || defined(__wasi__)

#include "host_system.h"

void pauseConsole()
{
    // The interpreter writes to the same console or file as this program.
    // Without this flush, its prompt could appear before our last lines.
    std::cout.flush();
    static_cast<void>(hostSystem("pause"));
}

#else

#include <cerrno>
#include <csignal>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char pausePrompt[] = "Premere un tasto per continuare . . . ";

// The signals that end a program waiting at the prompt, and the job
// control signals that stop it. When any of them arrives, the terminal's
// settings must be restored first: for good, or until the program is
// continued.
const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
const int handledSignalCount = sizeof handledSignals / sizeof handledSignals[0];

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void recordSignal(int signalNumber)
{
    caughtSignal = signalNumber;
}

bool isStopSignal(int signalNumber)
{
    return signalNumber == SIGTSTP || signalNumber == SIGTTIN || signalNumber == SIGTTOU;
}

// For input that is not a terminal: reads at most one byte. A pipe that is
// still being written makes the pause wait for a byte. Input that is
// exhausted or closed returns at once. The result of read() is ignored,
// because a byte, the end of input and an error all end the pause alike.
void consumeOneByte()
{
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    static_cast<void>(got);
}

// While the pause waits, every handled signal is caught and blocked.
// atDefault() gives SIGNALNUMBER its default disposition and unblocks it
// while `during` runs. Then it blocks the signal again and restores the
// handler.
template <typename Action> void atDefault(int signalNumber, Action during)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction ours = {};
    sigaction(signalNumber, &byDefault, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    during();
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(signalNumber, &ours, nullptr);
}

// Sets the terminal's attributes with SIGTTOU at its default disposition.
// In the background, the kernel then stops the program until it is in the
// foreground again, as it would stop any program. The program therefore
// never changes the terminal under another job. If SIGTTOU was ignored, it
// stays ignored, and the call goes through as it would have without this
// code.
bool setTerminal(const termios& settings, const struct sigaction& previousTtou)
{
    bool done = false;
    const auto set = [&] { done = tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0; };
    if (previousTtou.sa_handler == SIG_IGN) {
        set();
    } else {
        atDefault(SIGTTOU, set);
    }
    return done;
}

// Stops the program as the signal's default action would, and returns once
// the program is continued. If the kernel discards the stop (in an orphaned
// process group, which no shell looks after), it returns at once.
void stopAsByDefault(int signalNumber)
{
    atDefault(signalNumber, [signalNumber] { raise(signalNumber); });
}

// Reads one key press straight from the terminal, with canonical mode and
// echo off. A key may send a whole escape sequence, so one read takes up to
// 16 bytes. Which key it was, and whether the read failed, make no
// difference. The handled signals are blocked except inside pselect(), so
// the terminal is restored before any of them takes effect. An ending
// signal is then raised again with its old disposition, and it ends the
// program as it would have. A stop signal stops the program. Once the
// program is continued, the pause sets the terminal again and goes on
// waiting.
void waitForKey(const termios& saved)
{
    sigset_t handled;
    sigset_t previousMask;
    sigemptyset(&handled);
    for (const int signalNumber : handledSignals) {
        sigaddset(&handled, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &handled, &previousMask);

    struct sigaction record = {};
    record.sa_handler = recordSignal;
    sigemptyset(&record.sa_mask);
    struct sigaction previous[handledSignalCount] = {};
    const struct sigaction* previousTtou = nullptr;
    for (int i = 0; i < handledSignalCount; ++i) {
        sigaction(handledSignals[i], nullptr, &previous[i]);
        // An ignored signal stays ignored, as it would without this code.
        if (previous[i].sa_handler != SIG_IGN) {
            sigaction(handledSignals[i], &record, nullptr);
        }
        if (handledSignals[i] == SIGTTOU) {
            previousTtou = &previous[i];
        }
    }

    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    int endingSignal = 0;
    bool terminalIsOurs = setTerminal(raw, *previousTtou);
    while (terminalIsOurs) {
        caughtSignal = 0;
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
        const int signalNumber = caughtSignal;
        if (signalNumber == 0) {
            continue;
        }
        if (!isStopSignal(signalNumber)) {
            endingSignal = signalNumber;
            break;
        }
        setTerminal(saved, *previousTtou);
        stopAsByDefault(signalNumber);
        terminalIsOurs = setTerminal(raw, *previousTtou);
    }

    setTerminal(saved, *previousTtou);
    for (int i = 0; i < handledSignalCount; ++i) {
        sigaction(handledSignals[i], &previous[i], nullptr);
    }
    if (endingSignal != 0) {
        // The signal is still blocked, so it is delivered only once the
        // mask below lets it through.
        raise(endingSignal);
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
