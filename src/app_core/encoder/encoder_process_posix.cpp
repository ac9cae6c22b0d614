// Child processes of the encoder program on Linux and macOS, on plain POSIX calls.
// The owning thread reaps the child only while holding the lock that terminate()
// takes, so a PID (and the process group named after it) is never signalled after
// it has been reaped and possibly reused.
#include "app_core/encoder/encoder_program.h"

#ifndef Q_OS_WIN

#include "app_core/encoder/line_splitter.h"
#include "app_core/engine_error.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

extern char **environ;

namespace vaskel {

namespace {

constexpr int kGraceMs = 5000;  // from the termination signal to the kill
constexpr int kWakeMs = 100;    // how often a waiting owner looks at the child and the clock
// Once the child has ended, output still arriving is read for at most this long:
// only something that escaped its process group can still be writing.
constexpr int kAfterExitMs = 1000;

qint64 now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int status_from_wait(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return -WTERMSIG(raw);
    return -1;
}

void close_fd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

QString system_error(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw EngineError(
                QStringLiteral("No se pudo crear una tubería: %1").arg(system_error(errno)));
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe()
    {
        close_fd(read_end);
        close_fd(write_end);
    }
};

// Everything up to exec in the child: only async-signal-safe calls, on data made
// before the fork. Never returns.
[[noreturn]] void become_child(char *const *argv, int out_fd, int err_fd, int report_fd,
                               pid_t parent)
{
    // Handlers of the parent must not run here, and what it ignores (SIGPIPE in the
    // command-line tool) must not stay ignored in the encoder.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signo = 1; signo < NSIG; ++signo)
        ::sigaction(signo, &defaults, nullptr);

    ::setpgid(0, 0);
#ifdef Q_OS_LINUX
    // Die with the thread that started us; if the parent is already gone, the
    // request came too late to take effect, so leave now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
#else
    (void)parent;
#endif

    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != 0) {
        ::dup2(null_fd, 0);
        ::close(null_fd);
    }
    if (out_fd >= 0)
        ::dup2(out_fd, 1);
    if (err_fd >= 0)
        ::dup2(err_fd, 2);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, environ);

    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

int blocking_reap(pid_t pid)
{
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &raw, 0);
    } while (r == -1 && errno == EINTR);
    return r == pid ? status_from_wait(raw) : -1;
}

// Starts args[0] in a process group of its own, with the given descriptors for
// standard output and error (-1: keep the caller's). Returns the PID, or throws with
// the reason, also when exec fails.
pid_t spawn_child(const QStringList &args, int out_fd, int err_fd)
{
    if (args.isEmpty())
        throw EngineError(QStringLiteral("No hay programa que iniciar."));

    std::vector<QByteArray> storage;
    storage.reserve(size_t(args.size()));
    for (const QString &a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    Pipe report;  // carries errno when exec fails; closes by itself when it succeeds
    const pid_t parent = ::getpid();

    // No signal may reach a handler between fork and the reset in the child.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        become_child(argv.data(), out_fd, err_fd, report.write_end, parent);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0)
        throw EngineError(QStringLiteral("No se pudo iniciar %1: %2")
                              .arg(args.first(), system_error(fork_error)));
    // Also here, so the group exists before anyone signals it; the child may have
    // made it already or be past exec, both harmless.
    ::setpgid(pid, pid);
    close_fd(report.write_end);

    int exec_error = 0;
    ssize_t n;
    do {
        n = ::read(report.read_end, &exec_error, sizeof exec_error);
    } while (n == -1 && errno == EINTR);
    if (n == ssize_t(sizeof exec_error)) {
        blocking_reap(pid);
        throw EngineError(QStringLiteral("No se pudo iniciar %1: %2")
                              .arg(args.first(), system_error(exec_error)));
    }
    return pid;
}

// Whether the child has ended, without reaping it.
bool has_exited(pid_t pid)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int r;
    do {
        r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r == -1 && errno == EINTR);
    if (r == -1)
        return true;  // nothing left to wait for
    return info.si_pid == pid;
}

}  // namespace

struct EncoderProcess::Impl {
    std::mutex lock;  // guards pid and reaped
    pid_t pid = -1;
    bool reaped = false;
    int out_fd = -1;
    std::optional<int> status;

    // Once terminated, a child that is still there after the grace period is killed;
    // the owning thread checks this while it reads or waits, so a child that ignores
    // the termination signal never hangs a job, however much it prints.
    std::atomic<qint64> kill_deadline_ms{0};  // 0: not terminated; -1: killed
    qint64 time_limit_ms = 0;                 // absolute; 0: none
    std::atomic<bool> limit_passed{false};
    qint64 exited_at_ms = 0;  // when the owner saw the child gone; 0: not yet

    LineSplitter lines;
    bool eof = false;

    // Signals the child's process group while the child is not reaped. Until then its
    // PID, and so the group's number, cannot be reused.
    void signal_group(int signo)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (pid > 0 && !reaped)
            ::kill(-pid, signo);
    }

    // The owner's regular look at the clock and at the child.
    void watch()
    {
        const qint64 now = now_ms();
        const qint64 deadline = kill_deadline_ms.load();
        if (deadline > 0 && now >= deadline) {
            signal_group(SIGKILL);
            kill_deadline_ms = -1;
        }
        if (time_limit_ms > 0 && now >= time_limit_ms && !limit_passed) {
            limit_passed = true;
            signal_group(SIGKILL);
        }
        if (exited_at_ms == 0 && pid > 0 && has_exited(pid)) {
            exited_at_ms = now;
            // Whatever it started and left running goes with it.
            signal_group(SIGKILL);
        }
    }

    // Reads the next piece of output into `lines`. False at the end of the output,
    // which is also reached shortly after the child has ended.
    bool fill()
    {
        if (eof || out_fd < 0) {
            eof = true;
            return false;
        }
        for (;;) {
            watch();
            if (exited_at_ms > 0 && now_ms() - exited_at_ms > kAfterExitMs)
                break;
            pollfd readable{out_fd, POLLIN, 0};
            const int r = ::poll(&readable, 1, kWakeMs);
            if (r == 0) {
                if (exited_at_ms > 0)
                    break;  // it has ended and nothing more is coming now
                continue;
            }
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            char chunk[65536];
            ssize_t n;
            do {
                n = ::read(out_fd, chunk, sizeof chunk);
            } while (n == -1 && errno == EINTR);
            if (n <= 0)
                break;
            lines.append(chunk, int(n));
            return true;
        }
        eof = true;
        return false;
    }

    int reap()
    {
        // Wait until the child has ended, then reap it under the lock so that a
        // concurrent terminate() sees either a live child or reaped == true.
        while (exited_at_ms == 0) {
            watch();
            if (exited_at_ms == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> guard(lock);
        ::kill(-pid, SIGKILL);  // leftovers of its group, if any
        const int st = blocking_reap(pid);
        reaped = true;
        return st;
    }
};

EncoderProcess::EncoderProcess() : d(new Impl) {}

EncoderProcess::~EncoderProcess()
{
    // Closing our end first keeps a child that writes on termination from blocking.
    close_fd(d->out_fd);
    if (d->pid > 0 && !d->reaped) {
        terminate();
        d->reap();
    }
}

void EncoderProcess::start(const QStringList &args, ChildOutput output, ChildKind)
{
    Pipe pipe;
    const int out = output == ChildOutput::Merged ? pipe.write_end : -1;
    const pid_t pid = spawn_child(args, out, pipe.write_end);
    std::lock_guard<std::mutex> guard(d->lock);
    d->pid = pid;
    d->out_fd = pipe.read_end;
    pipe.read_end = -1;
}

void EncoderProcess::set_time_limit(int ms)
{
    d->time_limit_ms = now_ms() + ms;
}

bool EncoderProcess::timed_out() const
{
    return d->limit_passed;
}

std::optional<QString> EncoderProcess::read_line()
{
    for (;;) {
        if (std::optional<QByteArray> line = d->lines.next_line())
            return QString::fromUtf8(*line);
        if (!d->fill()) {
            if (std::optional<QByteArray> rest = d->lines.rest())
                return QString::fromUtf8(*rest);
            return std::nullopt;
        }
    }
}

void EncoderProcess::drain()
{
    while (d->fill())
        d->lines.rest();
}

QByteArray EncoderProcess::read_all(int max_bytes)
{
    QByteArray kept;
    while (d->fill()) {
        const std::optional<QByteArray> piece = d->lines.rest();
        if (piece && kept.size() < max_bytes)
            kept.append(piece->left(max_bytes - kept.size()));
    }
    return kept;
}

int EncoderProcess::wait()
{
    if (d->status)
        return *d->status;
    if (d->pid <= 0)
        return -1;
    d->status = d->reap();
    close_fd(d->out_fd);
    return *d->status;
}

void EncoderProcess::terminate()
{
    std::lock_guard<std::mutex> guard(d->lock);
    if (d->pid > 0 && !d->reaped) {
        ::kill(-d->pid, SIGTERM);
        qint64 none = 0;
        d->kill_deadline_ms.compare_exchange_strong(none, now_ms() + kGraceMs);
    }
}

bool EncoderProcess::started() const
{
    return d->pid > 0;
}

std::optional<CapturedRun> run_captured(const QStringList &args, std::optional<int> time_limit_ms,
                                        ChildKind)
{
    try {
        Pipe out;
        Pipe err;
        const pid_t pid = spawn_child(args, out.write_end, err.write_end);
        close_fd(out.write_end);
        close_fd(err.write_end);

        const qint64 deadline = time_limit_ms ? now_ms() + *time_limit_ms : 0;
        CapturedRun run;
        pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
        QByteArray *sinks[2] = {&run.standard_output, &run.standard_error};
        int open = 2;
        bool timed_out = false;
        qint64 exited_at = 0;
        while (open > 0) {
            const qint64 now = now_ms();
            if (deadline > 0 && now >= deadline) {
                timed_out = true;
                break;
            }
            // A grandchild holding a pipe must not keep us past the child's end.
            if (exited_at == 0 && has_exited(pid))
                exited_at = now;
            if (exited_at > 0 && now - exited_at > kAfterExitMs)
                break;
            const int r = ::poll(fds, 2, kWakeMs);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                break;
            if (r == 0) {
                if (exited_at > 0)
                    break;
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char chunk[16384];
                const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
                if (n > 0) {
                    sinks[i]->append(chunk, int(n));
                } else if (n == 0 || errno != EINTR) {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        while (!timed_out && !has_exited(pid)) {
            if (deadline > 0 && now_ms() >= deadline)
                timed_out = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-pid, SIGKILL);  // the child if it outlived its limit, or its leftovers
        const int status = blocking_reap(pid);
        if (timed_out)
            return std::nullopt;
        run.exit_status = status;
        return run;
    } catch (const EngineError &) {
        return std::nullopt;
    }
}

}  // namespace vaskel

#endif  // !Q_OS_WIN
