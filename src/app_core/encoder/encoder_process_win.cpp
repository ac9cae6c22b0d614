// Child processes of the encoder program on Windows, on QProcess. The process object
// lives in the owning thread; terminate() from another thread only uses the native
// process handle, kept open until the owner has waited for the child.
#include "app_core/encoder/encoder_program.h"

#ifdef Q_OS_WIN

#include "app_core/encoder/line_splitter.h"
#include "app_core/engine_error.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <windows.h>

namespace vaskel {

namespace {

void apply_flags(QProcess &process, ChildKind kind)
{
    // Duration probes only lose the console window; every other child is also started at
    // below-normal priority.
    const DWORD flags = kind == ChildKind::DurationProbe
                            ? CREATE_NO_WINDOW
                            : (CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS);
    // The modifier adds these flags to those QProcess already passes to CreateProcess.
    process.setCreateProcessArgumentsModifier(
        [flags](QProcess::CreateProcessArguments *a) { a->flags |= flags; });
}

}  // namespace

struct EncoderProcess::Impl {
    std::mutex lock;
    HANDLE handle = nullptr;  // duplicated; closed once the child has been waited for
    QProcess process;
    std::optional<int> status;
    LineSplitter lines;
    // This stays Forever until set_time_limit is called, and then fill() wakes every 100 ms to
    // check it.
    QDeadlineTimer time_limit = QDeadlineTimer(QDeadlineTimer::Forever);
    bool limit_passed = false;

    // Waits for more output; false at its end. The time limit ends the child at once.
    bool fill()
    {
        for (;;) {
            // Buffered output is taken before the state is checked, so what the child wrote just
            // before ending is still returned.
            if (process.bytesAvailable() > 0) {
                const QByteArray more = process.readAll();
                lines.append(more.constData(), more.size());
                return true;
            }
            if (process.state() == QProcess::NotRunning)
                return false;
            if (time_limit.hasExpired()) {
                limit_passed = true;
                // The kill is immediate, with no grace period, and waiting afterwards leaves the
                // process finished, so wait() can read its status.
                process.kill();
                process.waitForFinished(-1);
                return false;
            }
            // With no limit, this blocks until output arrives or the child ends.
            process.waitForReadyRead(time_limit.isForever() ? -1 : 100);
        }
    }
};

EncoderProcess::EncoderProcess() : d(new Impl) {}

EncoderProcess::~EncoderProcess()
{
    // A child that was never waited for is ended and given up to 5 seconds to finish before its
    // handle is closed.
    if (started() && !d->status) {
        terminate();
        d->process.waitForFinished(5000);
    }
    // The lock keeps a terminate() from another thread from using the handle while it is being
    // closed.
    std::lock_guard<std::mutex> guard(d->lock);
    if (d->handle)
        CloseHandle(d->handle);
    d->handle = nullptr;
}

void EncoderProcess::start(const QStringList &args, ChildOutput output, ChildKind kind)
{
    std::lock_guard<std::mutex> guard(d->lock);
    if (output == ChildOutput::Merged) {
        d->process.setProcessChannelMode(QProcess::MergedChannels);
    } else {
        // Only standard error is read here; standard output goes straight to this process's own
        // output.
        d->process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        d->process.setReadChannel(QProcess::StandardError);
    }
    d->process.setInputChannelMode(QProcess::ManagedInputChannel);
    apply_flags(d->process, kind);
    d->process.start(args.first(), args.mid(1));
    if (!d->process.waitForStarted(-1))
        throw EngineError(QStringLiteral("No se pudo iniciar %1: %2")
                              .arg(args.first(), d->process.errorString()));
    // The child's standard input is closed at once, so any read from it sees its end.
    d->process.closeWriteChannel();
    HANDLE own = d->process.pid()->hProcess;
    // A duplicate gives terminate() a handle of its own, which stays open until wait() or the
    // destructor closes it.
    DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &d->handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
}

void EncoderProcess::set_time_limit(int ms)
{
    d->time_limit = QDeadlineTimer(ms);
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
    if (!started())
        return -1;
    d->process.waitForFinished(-1);
    std::lock_guard<std::mutex> guard(d->lock);
    // A crash or kill gives -1; otherwise the child's own exit code is kept.
    d->status = d->process.exitStatus() == QProcess::NormalExit ? d->process.exitCode() : -1;
    CloseHandle(d->handle);
    d->handle = nullptr;
    return *d->status;
}

void EncoderProcess::terminate()
{
    std::lock_guard<std::mutex> guard(d->lock);
    if (d->handle)
        TerminateProcess(d->handle, 1);
}

bool EncoderProcess::started() const
{
    // This stays true after wait(), when the handle is gone but the status is kept.
    return d->handle != nullptr || d->status.has_value();
}

std::optional<CapturedRun> run_captured(const QStringList &args, std::optional<int> time_limit_ms,
                                        ChildKind kind)
{
    QProcess process;
    apply_flags(process, kind);
    process.start(args.first(), args.mid(1));
    if (!process.waitForStarted(-1))
        return std::nullopt;
    // On timeout the child is killed and waited for, and no result is returned, the same as when
    // it fails to start.
    if (!process.waitForFinished(time_limit_ms ? *time_limit_ms : -1)) {
        process.kill();
        process.waitForFinished(-1);
        return std::nullopt;
    }
    CapturedRun run;
    run.standard_output = process.readAllStandardOutput();
    run.standard_error = process.readAllStandardError();
    run.exit_status = process.exitCode();
    return run;
}

}  // namespace vaskel

#endif  // Q_OS_WIN
