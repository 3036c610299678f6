// The console's pause (console_pause.h says what it does): the command
// interpreter's own where the host has one (Windows, and the WebAssembly
// host), and elsewhere the same prompt and one key, done here.
#include "console_pause.h"

#include <iostream>

#if defined(_WIN32) || defined(__wasi__)

#include "host_system.h"

void pauseConsole()
{
    // The interpreter writes to the same console or file as we do: without
    // this flush its prompt could land ahead of our last lines.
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

// The signals that end a program waiting at the prompt, and those of job
// control that stop it. Each of them must find the terminal put back as the
// program found it: for good, or until it is continued.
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

// Not a terminal: take at most one byte, so a pipe still being written
// waits for it, while exhausted or closed input returns at once. What read
// returns is of no use: a byte, the end of input or an error all end the
// pause alike.
void consumeOneByte()
{
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    static_cast<void>(got);
}

// While the pause waits, every handled signal is caught and blocked. This
// lets one of them through at its default disposition, for as long as
// `during` runs, and then takes it back.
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

// Sets the terminal with SIGTTOU at its default, so that from the background
// the kernel stops the program until it is in the foreground again, as it
// would any program, rather than let it change the terminal under another
// job. An ignored SIGTTOU stays ignored, and then the call goes through as
// it would have without us.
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
// it is continued. Where the kernel discards the stop (a process group that
// no shell looks after), it returns at once.
void stopAsByDefault(int signalNumber)
{
    atDefault(signalNumber, [signalNumber] { raise(signalNumber); });
}

// One key press, read straight from the terminal with line editing and echo
// off. The key may be a whole escape sequence, so one read takes all of it;
// which key it was, or whether the read failed, makes no difference.
// The handled signals are blocked except inside pselect, so whenever one
// arrives the terminal is restored first: an ending signal is then raised
// again with its old disposition and ends the program as it would have; a
// stop signal stops it, and once continued the pause takes the terminal
// again and goes on waiting.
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
        // An ignored signal stays ignored, as it would have without us.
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
        // Still blocked, so it waits until the mask below lets it through.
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
