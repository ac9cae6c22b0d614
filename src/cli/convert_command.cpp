#include "app_core/jobs/sequence_worker.h"
#include "cli/job_session.h"

namespace vaskel::cli {

// The converter page's job: one SequenceWorker over the inputs in the order given.
// The inputs are not checked here; the worker validates all of them before it starts
// anything and reports a refusal as the job's outcome, as in the window.
int run_convert(const CliOptions &options, InterruptSignals &interrupts, ProgressDisplay &display)
{
    if (output_blocked(options, display))
        return kExitFailure;
    const std::optional<BroadcastSettings> broadcast = broadcast_settings_for_run(options, display);
    if (!broadcast)
        return kExitFailure;

    display.log(QStringLiteral("Iniciando procesamiento de secuencia mixta..."));
    SequenceWorker worker(options.inputs, options.output, options.seconds, existing_output(options),
                          *broadcast);
    QObject::connect(&worker, &SequenceWorker::progress, &display,
                     &ProgressDisplay::set_percentage);
    QObject::connect(&worker, &SequenceWorker::log, &display, &ProgressDisplay::log);
    return run_worker(worker, interrupts, display);
}

}  // namespace vaskel::cli
