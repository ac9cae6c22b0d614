// vaskelconverter-cli: the media engine without a window, for playout servers,
// scripts and batches. Messages and help in Spanish, like the application.
#include "app_core/app_info.h"
#include "app_core/file_name_encoding.h"
#include "cli/check_command.h"
#include "cli/cli_options.h"
#include "cli/console_text.h"
#include "cli/interrupt_signals.h"
#include "cli/job_session.h"
#include "cli/progress_display.h"
#include "cli/settings_command.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace vaskel::cli;

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);  // the texts are written as UTF-8
#endif
    QCoreApplication app(argc, argv);
    vaskel::use_round_trip_file_names();  // before the arguments are read

    // mid(1) drops the program name; a refused command line prints the hint on stderr and exits
    // with 2.
    const ParseResult parsed = parse_arguments(QCoreApplication::arguments().mid(1));
    if (!parsed.ok()) {
        write_to(stderr, usage_hint(parsed.error));
        return kExitUsage;
    }
    const CliOptions &options = parsed.options;

    // Help, Version and Settings return before InterruptSignals exists, so those commands keep the
    // default signal behaviour.
    switch (options.command) {
    case Command::Help:
        write_to(stdout, help_text());
        return kExitSuccess;
    case Command::Version:
        write_to(stdout, QStringLiteral("VaskelConverter %1\n").arg(vaskel::kCurrentVersion));
        return kExitSuccess;
    case Command::Settings:
        return run_settings();
    case Command::Convert:
    case Command::Carousel:
    case Command::Check:
        break;
    }

    // From here SIGINT, SIGTERM and SIGHUP only set the flag and wake the loop instead of ending
    // the process. This also holds for check, although run_check is not given the object.
    InterruptSignals interrupts;
    if (options.command == Command::Check)
        return run_check(options);
    // Only jobs get a display; its form depends on whether stderr is a terminal, and on Windows
    // that test also switches on escape sequences.
    ProgressDisplay display(ProgressDisplay::stderr_is_terminal(), options.verbose);
    if (options.command == Command::Convert)
        return run_convert(options, interrupts, display);
    // Only Carousel can reach this line, because every other command has already returned.
    return run_carousel(options, interrupts, display);
}
