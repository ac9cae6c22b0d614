#pragma once

#include "cli/cli_options.h"
#include "cli/interrupt_signals.h"
#include "cli/progress_display.h"

#include <QEventLoop>
#include <QObject>

namespace vaskel::cli {

// The same texts as the window: the cancel request and the engine's cancel outcome.
inline const QString kAbortRequested =
    QStringLiteral("\nAbortando proceso a petición del usuario...");
inline const QString kCancelledMessage = QStringLiteral("Proceso cancelado por el usuario.");

// An existing output is never replaced without --force: a script cannot answer the
// window's question. Says so and returns true when the job must not start.
bool output_blocked(const CliOptions &options, ProgressDisplay &display);

// For an interrupt that came before any worker existed: the same closing lines as
// a cancelled job. Returns the interrupted exit status.
int report_interrupted(ProgressDisplay &display);

// Starts `worker` and runs the event loop until its one `finished` has arrived and
// its thread has ended (the sequence worker removes its temporary directory after
// `finished`, in its own thread). An interrupt stops the worker, which terminates
// and reaps its encoder; the job then ends as cancelled. If an interrupt came
// before, the worker is never started.
template <class Worker>
int run_worker(Worker &worker, InterruptSignals &interrupts, ProgressDisplay &display)
{
    if (InterruptSignals::received())
        return report_interrupted(display);

    QEventLoop loop;
    bool interrupted = false;
    int status = kExitFailure;
    QObject::connect(&interrupts, &InterruptSignals::interrupted, &loop, [&] {
        if (interrupted)
            return;
        interrupted = true;
        display.log(kAbortRequested);
        worker.stop();
    });
    QObject::connect(&worker, &Worker::finished, &loop, [&](bool success, const QString &message) {
        display.finish(success, message);
        if (interrupted)
            status = kExitInterrupted;
        else
            status = success ? kExitSuccess : kExitFailure;
        loop.quit();
    });
    display.start();
    worker.start();
    loop.exec();
    worker.wait();
    return status;
}

int run_convert(const CliOptions &options, InterruptSignals &interrupts, ProgressDisplay &display);
int run_carousel(const CliOptions &options, InterruptSignals &interrupts, ProgressDisplay &display);

}  // namespace vaskel::cli
