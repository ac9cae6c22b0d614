#pragma once

#include "app_core/jobs/job_worker.h"
#include "app_core/jobs/output_file.h"
#include "cli/cli_options.h"
#include "cli/interrupt_signals.h"
#include "cli/progress_display.h"

#include <optional>

namespace vaskel::cli {

// Whether the job must not start because of its output, said on the display: an
// output that cannot be one (not a file name, a missing or unwritable directory,
// one of the inputs) is refused, and an existing one is never replaced without
// --force, since a script cannot answer the window's question.
bool output_blocked(const CliOptions &options, ProgressDisplay &display);

// The broadcast settings of the run: the stored ones with the options' in their
// place. No value when they are refused, which the display then says: nothing starts.
std::optional<BroadcastSettings> broadcast_settings_for_run(const CliOptions &options,
                                                            ProgressDisplay &display);

// What the end of the job may do to a file at the output's name: replace it only
// with --force.
ExistingOutput existing_output(const CliOptions &options);

// For an interrupt that came before any worker existed: the same closing lines as
// a cancelled job. Returns the interrupted exit status.
int report_interrupted(ProgressDisplay &display);

// Starts `worker` and runs the event loop until its one `finished` has arrived and
// its thread has ended (the sequence worker removes its temporary directory after
// `finished`, in its own thread). An interrupt stops the worker, which terminates
// and reaps its encoder; the job then ends as cancelled. If an interrupt came
// before, the worker is never started.
int run_worker(JobWorker &worker, InterruptSignals &interrupts, ProgressDisplay &display);

int run_convert(const CliOptions &options, InterruptSignals &interrupts, ProgressDisplay &display);
int run_carousel(const CliOptions &options, InterruptSignals &interrupts, ProgressDisplay &display);

}  // namespace vaskel::cli
