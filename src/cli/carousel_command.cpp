#include "app_core/engine_error.h"
#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "cli/job_session.h"

#include <exception>
#include <memory>

namespace vaskel::cli {

// The carousel page's job, step for step and with its texts: standardise the images
// into the job's own temporary directory, write the carousel list, build the
// command, run it in an FFmpegWorker, and remove the job's files at the end, also
// when it fails or is interrupted.
int run_carousel(const CliOptions &options, InterruptSignals &interrupts, ProgressDisplay &display)
{
    if (output_blocked(options, display))
        return kExitFailure;

    if (options.audio.isEmpty())
        display.log(
            QStringLiteral("Aviso: No se seleccionó audio. El carrusel se creará sin sonido."));

    CarouselJob job;
    display.start();

    // Standardising runs here, before any event loop: an interrupt meanwhile is only
    // remembered, and honoured once it is done.
    QString preparation_error;
    try {
        job.create_temp_dir();
        display.log(QStringLiteral("Estandarizando imágenes a 1920x1080..."));
        job.prepare_frames(options.inputs, options.seconds);
    } catch (const std::exception &error) {
        preparation_error = error_message(error);
    }
    if (InterruptSignals::received() || !preparation_error.isEmpty()) {
        job.remove_files();
        if (InterruptSignals::received())
            return report_interrupted(display);
        display.finish(false,
                       QStringLiteral("Error creando lista de imágenes: ") + preparation_error);
        return kExitFailure;
    }

    std::unique_ptr<FFmpegWorker> worker;
    try {
        const QStringList command = job.build_command(options.audio, options.output);
        display.log(QStringLiteral("Iniciando: ") + command.join(QLatin1Char(' ')));
        const double total = CarouselJob::total_duration(options.inputs.size(), options.seconds);
        worker.reset(CarouselJob::create_worker(command, total));
    } catch (const ValidationError &error) {
        display.log(QStringLiteral("Error de validación: ") + error.message());
        display.finish(false, QStringLiteral("Proceso abortado por seguridad."));
        job.remove_files();
        return kExitFailure;
    } catch (const std::exception &error) {
        display.log(QStringLiteral("Error inesperado: ") + error_message(error));
        display.finish(false, QStringLiteral("Error en la creación del comando."));
        job.remove_files();
        return kExitFailure;
    }

    QObject::connect(worker.get(), &FFmpegWorker::progress, &display,
                     &ProgressDisplay::encoder_line);
    QObject::connect(worker.get(), &FFmpegWorker::percentage, &display,
                     &ProgressDisplay::set_percentage);
    const int status = run_worker(*worker, interrupts, display);
    job.remove_files();
    return status;
}

}  // namespace vaskel::cli
