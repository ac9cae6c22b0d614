#include "cli/interrupt_signals.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace vaskel::cli {

namespace {
// Set from the signal handler, read by the tool between its steps.
std::atomic<bool> received_flag{false};
}  // namespace

bool InterruptSignals::received()
{
    return received_flag.load();
}

#ifndef Q_OS_WIN

// The self-pipe: the handler may only do async-signal-safe work, so it sets the
// flag and writes one byte; the notifier wakes the event loop to handle it.
namespace {

int pipe_fds[2] = {-1, -1};

extern "C" void on_signal(int signo)
{
    const int saved_errno = errno;
    received_flag.store(true);
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t ignored = ::write(pipe_fds[1], &byte, 1);
    errno = saved_errno;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

InterruptSignals::InterruptSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("No se pudo crear la tubería de señales");

    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        while (::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
        }
        deliver();
    });

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : kHandledSignals)
        ::sigaction(signo, &action, nullptr);

    // A closed standard error must not kill the tool before it has cleaned up.
    ::signal(SIGPIPE, SIG_IGN);
}

InterruptSignals::~InterruptSignals()
{
    for (const int signo : kHandledSignals)
        ::signal(signo, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

#else

// Windows runs console control handlers in a thread of their own; the request is
// queued to the object's thread.
namespace {

InterruptSignals *instance = nullptr;

BOOL WINAPI on_console_event(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        received_flag.store(true);
        if (instance)
            QMetaObject::invokeMethod(instance, "deliver", Qt::QueuedConnection);
        if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
            Sleep(5000);  // returning lets the system end the process: give the cleanup time
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

InterruptSignals::InterruptSignals(QObject *parent) : QObject(parent)
{
    instance = this;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptSignals::~InterruptSignals()
{
    SetConsoleCtrlHandler(on_console_event, FALSE);
    instance = nullptr;
}

#endif

void InterruptSignals::deliver()
{
    received_flag.store(true);
    emit interrupted();
}

}  // namespace vaskel::cli
