#include "app_core/jobs/ffmpeg_worker.h"

#include "app_core/encoder/clock_text.h"
#include "app_core/engine_error.h"

#include <algorithm>
#include <cmath>

namespace vaskel {

namespace {

constexpr int kErrorLogLines = 15;
constexpr int kContextLines = 8;

}  // namespace

FFmpegWorker::FFmpegWorker(const QStringList &command, std::optional<double> total_duration,
                           QObject *parent)
    : JobWorker(parent), command(command), total_duration(total_duration)
{
}

FFmpegWorker::~FFmpegWorker()
{
    stop_and_wait();
}

JobWorker::Outcome FFmpegWorker::run_job()
{
    try {
        error_log.clear();
        const int status = run_child(command, [this](const QString &line) { _handle_line(line); });
        if (status == 0) {
            emit percentage(100);
            return {true, QStringLiteral("Proceso completado exitosamente.")};
        }
        const auto first =
            error_log.size() > kContextLines ? error_log.end() - kContextLines : error_log.begin();
        const QStringList context(first, error_log.end());
        return {false,
                QStringLiteral("Error en procesamiento (Código: %1).\nDetalle de FFmpeg:\n%2")
                    .arg(status)
                    .arg(context.join('\n'))};
    } catch (const std::exception &e) {
        return {false, QStringLiteral("Error inesperado: %1").arg(error_message(e))};
    } catch (...) {
        return {false, QStringLiteral("Error inesperado: error desconocido")};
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
