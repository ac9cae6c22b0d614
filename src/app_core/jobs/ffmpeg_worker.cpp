#include "app_core/jobs/ffmpeg_worker.h"

#include "app_core/encoder/clock_text.h"
#include "app_core/engine_error.h"
#include "app_core/jobs/published_child.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vaskel {

namespace {

const QString kCancelled = QStringLiteral("Proceso cancelado por el usuario.");
constexpr int kErrorLogLines = 15;
constexpr int kContextLines = 8;

}  // namespace

FFmpegWorker::FFmpegWorker(const QStringList &command, std::optional<double> total_duration,
                           QObject *parent)
    : QThread(parent), command(command), total_duration(total_duration)
{
}

FFmpegWorker::~FFmpegWorker()
{
    if (isRunning()) {
        stop();
        wait();
    }
}

void FFmpegWorker::stop()
{
    _is_running = false;
    std::lock_guard<std::mutex> guard(process_lock);
    if (process)
        process->terminate();
}

void FFmpegWorker::run()
{
    const Outcome outcome = _run_command();
    emit finished(outcome.success, outcome.message);
}

FFmpegWorker::Outcome FFmpegWorker::_run_command()
{
    // Each failure is described once the child is gone: unwinding destroys it first.
    auto failure = [this](const QString &description) {
        return Outcome{false, _is_running ? QStringLiteral("Error inesperado: %1").arg(description)
                                          : kCancelled};
    };
    try {
        error_log.clear();
        PublishedChild child(process_lock, process);
        if (!child.start(command, _is_running))
            return {false, kCancelled};
        while (const std::optional<QString> line = child->read_line())
            _handle_line(line->trimmed());
        const int status = child->wait();

        if (status == 0) {
            emit percentage(100);
            return {true, QStringLiteral("Proceso completado exitosamente.")};
        }
        if (!_is_running)
            return {false, kCancelled};
        const auto first =
            error_log.size() > kContextLines ? error_log.end() - kContextLines : error_log.begin();
        const QStringList context(first, error_log.end());
        return {false,
                QStringLiteral("Error en procesamiento (Código: %1).\nDetalle de FFmpeg:\n%2")
                    .arg(status)
                    .arg(context.join('\n'))};
    } catch (const EngineError &e) {
        return failure(e.message());
    } catch (const std::exception &e) {
        return failure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return failure(QStringLiteral("error desconocido"));
    }
}

void FFmpegWorker::_handle_line(const QString &line)
{
    emit progress(line);
    error_log.push_back(line);
    if (error_log.size() > kErrorLogLines)
        error_log.pop_front();

    if (!total_duration || *total_duration == 0) {
        if (const std::optional<double> length = find_duration_marker(line))
            total_duration = *length;
    }
    if (total_duration && *total_duration != 0) {
        if (const std::optional<double> position = find_time_marker(line)) {
            const double percent = std::trunc(*position / *total_duration * 100.0);
            emit percentage(int(std::min(percent, 100.0)));
        }
    }
}

}  // namespace vaskel
