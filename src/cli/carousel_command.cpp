#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "cli/job_session.h"

namespace vaskel::cli {

// The carousel page's job, with its texts: the worker checks everything, standardises
// the images and writes the carousel list in its own thread, then runs the carousel
// command; an interrupt stops it also while it standardises, and the job's files are
// gone when it ends.
int run_carousel(const CliOptions &options, InterruptSignals &interrupts, ProgressDisplay &display)
{
    if (output_blocked(options, display))
        return kExitFailure;
    const std::optional<BroadcastSettings> broadcast = broadcast_settings_for_run(options, display);
    if (!broadcast)
        return kExitFailure;

    if (options.audio.isEmpty())
        display.log(
            QStringLiteral("Aviso: No se seleccionó audio. El carrusel se creará sin sonido."));

    CarouselJob job;
    job.images = options.inputs;
    job.audio = options.audio;
    job.output = options.output;
    job.seconds_per_image = options.seconds;
    job.existing_output = existing_output(options);
    job.broadcast = *broadcast;
    FFmpegWorker worker(job);
    QObject::connect(&worker, &FFmpegWorker::log, &display, &ProgressDisplay::log);
    QObject::connect(&worker, &FFmpegWorker::progress, &display, &ProgressDisplay::encoder_line);
    QObject::connect(&worker, &FFmpegWorker::percentage, &display,
                     &ProgressDisplay::set_percentage);
    return run_worker(worker, interrupts, display);
}

}  // namespace vaskel::cli
