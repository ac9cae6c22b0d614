#pragma once

#include "cli/cli_options.h"
#include "cli/interrupt_signals.h"

namespace vaskel::cli {

// check ARCHIVO.ts [--json]: the transport stream check of one file. The report goes
// to standard output, as Spanish text or as JSON; a file that is not a transport
// stream or cannot be read is said on standard error (and, with --json, also reported
// as JSON). An interrupt stops the reading; the InterruptSignals object must exist.
// Returns 0 when every check passes, 1 when any fails, 2 for a file that is not a
// stream, 130 when interrupted.
int run_check(const CliOptions &options);

}  // namespace vaskel::cli
