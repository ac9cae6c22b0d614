#pragma once

#include "app_core/encoder/encoder_diagnostics.h"
#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/job_worker.h"

#include <QStringList>

#include <deque>
#include <optional>

namespace vaskel {

// Runs one encoder command in its own thread: every output line goes out on
// `progress`, "time=" reports become a `percentage` of the expected length, and
// exactly one `finished(success, message)` ends each run. Built from a carousel job,
// it first prepares the job's input in its own thread and builds the command; its
// own texts about that go out on `log`.
class FFmpegWorker : public JobWorker {
    Q_OBJECT
public:
    explicit FFmpegWorker(const QStringList &command,
                          std::optional<double> total_duration = std::nullopt,
                          QObject *parent = nullptr);
    explicit FFmpegWorker(const CarouselJob &job, QObject *parent = nullptr);
    ~FFmpegWorker() override;

    // The argument list run. For a carousel job it is built in the worker's thread,
    // before the encoder starts; empty until then.
    QStringList command;

signals:
    void progress(const QString &text);
    void percentage(int value);
    // The job's own texts, for the log: "Estandarizando imágenes a 1920x1080...",
    // "Iniciando: {command}", "Error de validación: {message}", ...
    void log(const QString &text);

protected:
    Outcome run_job() override;

private:
    // Runs `command` to its end: the outcome of the encoder's run alone.
    Outcome _run_command();
    // The same for one child of the job.
    Outcome _run_child_command(const QStringList &child_command);
    // A carousel of pictures shown two seconds or more made by repeating each
    // picture's group of pictures from one encoded unit, joined by copy with the
    // audio encoded under it. No value, having written nothing to `target`, when a
    // group cannot be repeated with the buffer model intact.
    std::optional<Outcome> _run_repeated_carousel(const QStringList &frames,
                                                  const QString &temp_dir, const QString &target,
                                                  double total);
    // The carousel job's steps around _run_command().
    Outcome _run_carousel();
    // Standardised frames of the job's images in `temp_dir`, one image at a time;
    // no value when a stop came meanwhile.
    std::optional<QStringList> _standardise(const QString &temp_dir);
    void _handle_line(const QString &line);

    static constexpr int kMinRepeatedCarouselSeconds = 2;

    std::optional<double> total_duration;
    // The percentage of a job of several children: seconds of the output before the
    // running child's times, and the highest value reported (-1: every report counts).
    double percentage_offset_ = 0;
    int percentage_floor_ = -1;
    std::optional<CarouselJob> carousel_;
    std::deque<QString> error_log;  // the last 15 stripped lines, oldest first
    EncoderDiagnostics diagnostics_;
};

}  // namespace vaskel
