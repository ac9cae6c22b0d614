// Child processes of the encoder program on Linux and macOS, on plain POSIX calls.
// The owning thread reaps the child only while holding the lock that terminate()
// takes, so a PID is never signalled after it has been reaped and possibly reused.
#include "app_core/encoder/encoder_program.h"

#ifndef Q_OS_WIN

#include "app_core/engine_error.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vaskel {

namespace {

constexpr int kGraceMs = 5000;  // from the termination signal to the kill
constexpr int kWakeMs = 250;    // how often a waiting owner looks at that deadline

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

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw EngineError(QStringLiteral("No se pudo crear una tubería: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe()
    {
        close_fd(read_end);
        close_fd(write_end);
    }
};

// Starts args[0] with the given descriptors for standard output and error (-1: keep
// the caller's). Standard input reads from /dev/null so that the encoder never
// takes keystrokes from a terminal. Returns the PID, or throws with the reason.
pid_t spawn_child(const QStringList &args, int out_fd, int err_fd)
{
    if (args.isEmpty())
        throw EngineError(QStringLiteral("No hay programa que iniciar."));

    std::vector<QByteArray> storage;
    storage.reserve(args.size());
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (err_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw EngineError(QStringLiteral("No se pudo iniciar %1: %2")
                              .arg(args.first(), QString::fromLocal8Bit(std::strerror(rc))));
    return pid;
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

// Waits up to `ms` for the child to end, without reaping it.
bool exited_within(pid_t pid, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        const int r = ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid)
            return true;
        if (r == -1 && errno != EINTR)
            return true;  // nothing left to wait for
        if (timer.elapsed() >= ms)
            return false;
        QThread::msleep(10);
    }
}

}  // namespace

struct EncoderProcess::Impl {
    std::mutex lock;  // guards pid and reaped
    pid_t pid = -1;
    bool reaped = false;
    int out_fd = -1;
    std::optional<int> status;
    // Once terminated, a child that is still there after the grace period is killed;
    // the owning thread checks this while it waits for output or for the child, so a
    // child that ignores or cannot act on the termination signal never hangs a job.
    std::atomic<qint64> kill_deadline_ms{0};  // 0: not terminated; -1: killed

    void kill_if_overdue()
    {
        const qint64 deadline = kill_deadline_ms.load();
        if (deadline <= 0 || now_ms() < deadline)
            return;
        std::lock_guard<std::mutex> guard(lock);
        if (pid > 0 && !reaped)
            ::kill(pid, SIGKILL);
        kill_deadline_ms = -1;
    }

    QByteArray buffer;
    int pos = 0;
    bool eof = false;
    bool skip_lf = false;

    bool fill()
    {
        if (eof || out_fd < 0) {
            eof = true;
            return false;
        }
        if (pos > 0) {
            buffer.remove(0, pos);
            pos = 0;
        }
        for (;;) {
            pollfd readable{out_fd, POLLIN, 0};
            const int r = ::poll(&readable, 1, kWakeMs);
            if (r == 0)
                kill_if_overdue();
            else if (r > 0 || errno != EINTR)
                break;
        }
        char chunk[65536];
        ssize_t n;
        do {
            n = ::read(out_fd, chunk, sizeof chunk);
        } while (n == -1 && errno == EINTR);
        if (n <= 0) {
            eof = true;
            return false;
        }
        const char *data = chunk;
        if (skip_lf && data[0] == '\n') {
            ++data;
            --n;
        }
        skip_lf = false;
        buffer.append(data, int(n));
        return true;
    }

    int reap()
    {
        // Block until the child has ended, then reap it under the lock so that a
        // concurrent terminate() sees either a live child or reaped == true.
        while (!exited_within(pid, kWakeMs))
            kill_if_overdue();
        std::lock_guard<std::mutex> guard(lock);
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

void EncoderProcess::start_merged(const QStringList &args, ChildKind)
{
    Pipe pipe;
    std::lock_guard<std::mutex> guard(d->lock);
    d->pid = spawn_child(args, pipe.write_end, pipe.write_end);
    d->out_fd = pipe.read_end;
    pipe.read_end = -1;
}

std::optional<QString> EncoderProcess::read_line()
{
    for (;;) {
        const char *begin = d->buffer.constData() + d->pos;
        const int available = d->buffer.size() - d->pos;
        int end = -1;
        for (int i = 0; i < available; ++i) {
            if (begin[i] == '\n' || begin[i] == '\r') {
                end = i;
                break;
            }
        }
        if (end >= 0) {
            const QString line = QString::fromUtf8(begin, end);
            const bool cr = begin[end] == '\r';
            d->pos += end + 1;
            if (cr) {
                if (d->pos < d->buffer.size()) {
                    if (d->buffer.at(d->pos) == '\n')
                        ++d->pos;
                } else {
                    d->skip_lf = true;
                }
            }
            return line;
        }
        if (!d->fill()) {
            if (d->pos < d->buffer.size()) {
                const QString rest =
                    QString::fromUtf8(d->buffer.constData() + d->pos, d->buffer.size() - d->pos);
                d->buffer.clear();
                d->pos = 0;
                return rest;
            }
            return std::nullopt;
        }
    }
}

void EncoderProcess::drain()
{
    while (d->fill()) {
        d->buffer.clear();
        d->pos = 0;
    }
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
        ::kill(d->pid, SIGTERM);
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

        QElapsedTimer timer;
        timer.start();
        CapturedRun run;
        pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
        QByteArray *sinks[2] = {&run.standard_output, &run.standard_error};
        int open = 2;
        bool timed_out = false;
        while (open > 0) {
            int wait_ms = -1;
            if (time_limit_ms) {
                wait_ms = int(*time_limit_ms - timer.elapsed());
                if (wait_ms <= 0) {
                    timed_out = true;
                    break;
                }
            }
            const int r = ::poll(fds, 2, wait_ms);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                break;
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
        if (!timed_out && time_limit_ms) {
            const int left = int(*time_limit_ms - timer.elapsed());
            timed_out = left <= 0 || !exited_within(pid, left);
        }
        if (timed_out) {
            ::kill(pid, SIGKILL);
            blocking_reap(pid);
            return std::nullopt;
        }
        run.exit_status = blocking_reap(pid);
        return run;
    } catch (const EngineError &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> run_capturing_stderr(const QStringList &args)
{
    try {
        Pipe err;
        const pid_t pid = spawn_child(args, -1, err.write_end);
        close_fd(err.write_end);
        QByteArray captured;
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::read(err.read_end, chunk, sizeof chunk);
            if (n > 0)
                captured.append(chunk, int(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        blocking_reap(pid);
        return captured;
    } catch (const EngineError &) {
        return std::nullopt;
    }
}

}  // namespace vaskel

#endif  // !Q_OS_WIN
