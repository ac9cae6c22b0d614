/*
 * Holds the steps that the convert and carousel commands share: checking the output before
 * anything runs, working out the broadcast settings with the run's overrides, and driving a
 * JobWorker to its end under a local event loop. A command calls output_blocked and
 * broadcast_settings_for_run first, then builds its worker and hands it to run_worker. run_worker
 * connects the interrupt signal and the worker's finished signal to the loop, and the exit status
 * comes from those handlers. Refusals are written to the ProgressDisplay instead of being thrown
 * to the caller.
 */
#include "cli/job_session.h"

#include "app_core/engine_error.h"
#include "app_core/jobs/job_texts.h"
#include "app_core/settings/settings_store.h"
#include "cli/settings_command.h"

#include <QEventLoop>
#include <QFileInfo>

namespace vaskel::cli {

bool output_blocked(const CliOptions &options, ProgressDisplay &display)
{
    // The carousel's audio file joins the inputs, so the output may not be that file either.
    QStringList inputs = options.inputs;
    if (!options.audio.isEmpty())
        inputs << options.audio;
    try {
        OutputFile::check(options.output, inputs);
    } catch (const EngineError &error) {
        display.log(error.message());
        return true;
    }
    // The name checks above run even with --force; --force only lifts the refusal of an existing
    // file.
    if (options.force || !QFileInfo::exists(options.output))
        return false;
    display.log(QStringLiteral("Error: el archivo de salida '%1' ya existe; no se ha "
                               "reemplazado. Use --force para reemplazarlo.")
                    .arg(options.output));
    return true;
}

std::optional<BroadcastSettings> broadcast_settings_for_run(const CliOptions &options,
                                                            ProgressDisplay &display)
{
    const SettingsReading reading = run_settings_for(options.setting_overrides);
    if (reading.ok())
        return reading.settings;
    display.log(refused_settings_message(reading.refusal));
    return std::nullopt;
}

ExistingOutput existing_output(const CliOptions &options)
{
    return options.force ? ExistingOutput::Replace : ExistingOutput::Keep;
}

int report_interrupted(ProgressDisplay &display)
{
    display.log(kAbortRequested);
    display.finish(false, kCancelledMessage);
    return kExitInterrupted;
}

int run_worker(JobWorker &worker, InterruptSignals &interrupts, ProgressDisplay &display)
{
    // An interrupt that arrived before this point, such as one during image standardisation, ends
    // the job here without starting the worker.
    if (InterruptSignals::received())
        return report_interrupted(display);

    QEventLoop loop;
    bool interrupted = false;
    int status = kExitFailure;
    // The guard makes a second Ctrl+C a no-op, so the abort is logged and stop is called once.
    QObject::connect(&interrupts, &InterruptSignals::interrupted, &loop, [&] {
        if (interrupted)
            return;
        interrupted = true;
        display.log(kAbortRequested);
        worker.stop();
    });
    QObject::connect(&worker, &JobWorker::finished, &loop,
                     [&](bool success, const QString &message) {
                         display.finish(success, message);
                         // An interrupted job exits with 130 whatever success the worker reports.
                         if (interrupted)
                             status = kExitInterrupted;
                         else
                             status = success ? kExitSuccess : kExitFailure;
                         loop.quit();
                     });
    display.start();
    worker.start();
    loop.exec();
    // finished arrives before the worker's thread ends, and the sequence worker still removes its
    // temporary directory in that thread, so the caller waits for it before returning.
    worker.wait();
    return status;
}

}  // namespace vaskel::cli
