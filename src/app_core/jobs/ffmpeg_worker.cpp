/*
 * Runs the worker's job and turns the encoder's output into signals. run_job takes the carousel
 * steps when the worker was built from a job, otherwise the plain command, and emits a final 100
 * only on success. _run_child_command resets the recent lines and the diagnostics, runs the child
 * with _handle_line as its line callback, and turns any exception into a failed outcome.
 * _handle_line keeps the last 15 lines, learns a missing length from a duration marker, and turns
 * time markers into percentages.
 */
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

FFmpegWorker::FFmpegWorker(const CarouselJob &job, QObject *parent)
    : JobWorker(parent), total_duration(job.total_duration()), carousel_(job)
{
}

FFmpegWorker::~FFmpegWorker()
{
    stop_and_wait();
}

JobWorker::Outcome FFmpegWorker::run_job()
{
    const Outcome outcome = carousel_ ? _run_carousel() : _run_command();
    if (outcome.success)
        emit percentage(100);
    return outcome;
}

JobWorker::Outcome FFmpegWorker::_run_command()
{
    return _run_child_command(command);
}

JobWorker::Outcome FFmpegWorker::_run_child_command(const QStringList &child_command)
{
    try {
        error_log.clear();
        // Reset for each child, so a failure reports only that child's lines.
        diagnostics_ = EncoderDiagnostics();
        const int status =
            run_child(child_command, [this](const QString &line) { _handle_line(line); });
        if (status == 0)
            return {true, QStringLiteral("Proceso completado exitosamente.")};
        // The last lines, and before them the encoder's statement of what went wrong
        // when its statistics have pushed it out of them.
        return {false,
                QStringLiteral("Error en procesamiento (Código: %1).\nDetalle de FFmpeg:\n%2")
                    .arg(status)
                    .arg(diagnostics_.context(error_log, kContextLines).join('\n'))};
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
    diagnostics_.add(line);

    // A length of zero counts as unknown, which also keeps the division below from dividing by
    // zero.
    if (!total_duration || *total_duration == 0) {
        if (const std::optional<double> length = find_duration_marker(line))
            total_duration = *length;
    }
    if (total_duration && *total_duration != 0) {
        if (const std::optional<double> position = find_time_marker(line)) {
            // The offset moves a child's times onto the whole output: an offset of 10 and a time
            // of 35 out of 90 seconds gives trunc(50.0) = 50.
            const double percent =
                std::trunc((percentage_offset_ + *position) / *total_duration * 100.0);
            // Times beyond the expected length are clamped to 100.
            const int value = int(std::min(percent, 100.0));
            // A job of several children reports only what goes beyond the highest
            // percentage so far.
            if (percentage_floor_ < 0 || value > percentage_floor_) {
                emit percentage(value);
                if (percentage_floor_ >= 0)
                    percentage_floor_ = value;
            }
        }
    }
}

}  // namespace vaskel
