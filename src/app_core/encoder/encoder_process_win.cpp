// Child processes of the encoder program on Windows, on QProcess. The process object
// lives in the owning thread; terminate() from another thread only uses the native
// process handle, kept open until the owner has waited for the child.
#include "app_core/encoder/encoder_program.h"

#ifdef Q_OS_WIN

#include "app_core/engine_error.h"

#include <QProcess>
#include <windows.h>

namespace vaskel {

namespace {

void apply_flags(QProcess &process, ChildKind kind)
{
    const DWORD flags = kind == ChildKind::DurationProbe
                            ? CREATE_NO_WINDOW
                            : (CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS);
    process.setCreateProcessArgumentsModifier(
        [flags](QProcess::CreateProcessArguments *a) { a->flags |= flags; });
}

}  // namespace

struct EncoderProcess::Impl {
    std::mutex lock;
    HANDLE handle = nullptr;  // duplicated; closed once the child has been waited for
    QProcess process;
    std::optional<int> status;
    QByteArray buffer;
    bool skip_lf = false;
};

EncoderProcess::EncoderProcess() : d(new Impl) {}

EncoderProcess::~EncoderProcess()
{
    if (started() && !d->status) {
        terminate();
        d->process.waitForFinished(5000);
    }
    std::lock_guard<std::mutex> guard(d->lock);
    if (d->handle)
        CloseHandle(d->handle);
    d->handle = nullptr;
}

void EncoderProcess::start_merged(const QStringList &args, ChildKind kind)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->process.setProcessChannelMode(QProcess::MergedChannels);
    d->process.setInputChannelMode(QProcess::ManagedInputChannel);
    apply_flags(d->process, kind);
    d->process.start(args.first(), args.mid(1));
    if (!d->process.waitForStarted(-1))
        throw EngineError(QStringLiteral("No se pudo iniciar %1: %2")
                              .arg(args.first(), d->process.errorString()));
    d->process.closeWriteChannel();
    HANDLE own = d->process.pid()->hProcess;
    DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &d->handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
}

std::optional<QString> EncoderProcess::read_line()
{
    for (;;) {
        int end = -1;
        for (int i = 0; i < d->buffer.size(); ++i) {
            const char c = d->buffer.at(i);
            if (c == '\n' || c == '\r') {
                end = i;
                break;
            }
        }
        if (end >= 0) {
            const QString line = QString::fromUtf8(d->buffer.constData(), end);
            const bool cr = d->buffer.at(end) == '\r';
            d->buffer.remove(0, end + 1);
            if (cr && !d->buffer.isEmpty() && d->buffer.at(0) == '\n')
                d->buffer.remove(0, 1);
            else if (cr)
                d->skip_lf = true;
            return line;
        }
        if (d->process.state() == QProcess::NotRunning && d->process.bytesAvailable() == 0) {
            if (d->buffer.isEmpty())
                return std::nullopt;
            const QString rest = QString::fromUtf8(d->buffer);
            d->buffer.clear();
            return rest;
        }
        d->process.waitForReadyRead(-1);
        QByteArray more = d->process.readAll();
        if (d->skip_lf && !more.isEmpty() && more.at(0) == '\n')
            more.remove(0, 1);
        if (!more.isEmpty())
            d->skip_lf = false;
        d->buffer.append(more);
    }
}

void EncoderProcess::drain()
{
    while (read_line()) {
    }
}

int EncoderProcess::wait()
{
    if (d->status)
        return *d->status;
    if (!started())
        return -1;
    d->process.waitForFinished(-1);
    std::lock_guard<std::mutex> guard(d->lock);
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

std::optional<QByteArray> run_capturing_stderr(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    apply_flags(process, ChildKind::Encoding);
    process.start(args.first(), args.mid(1));
    if (!process.waitForStarted(-1))
        return std::nullopt;
    process.waitForFinished(-1);
    return process.readAllStandardError();
}

}  // namespace vaskel

#endif  // Q_OS_WIN
