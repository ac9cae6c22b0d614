#pragma once

#include "app_core/settings/broadcast_settings.h"

#include <QString>
#include <QStringList>

namespace vaskel::cli {

// Exit statuses of the tool, for scripts.
enum ExitCode {
    kExitSuccess = 0,
    kExitFailure = 1,
    kExitUsage = 2,
    kExitNotAStream = 2,  // check: the file is not a transport stream or cannot be read
    kExitInterrupted = 130,
};

enum class Command { Convert, Carousel, Check, Settings, Help, Version };

struct CliOptions {
    Command command = Command::Help;
    QString output;
    int seconds = 5;  // per image: --image-seconds for convert, --seconds for carousel
    QString audio;    // carousel only; empty means no audio
    bool force = false;
    bool verbose = false;
    bool json = false;   // check only: the report as JSON
    QStringList inputs;  // in the order given, exactly as given; check takes one
    // Broadcast settings given for this run (convert and carousel), by settings key,
    // each acceptable on its own; they take the place of the stored ones.
    SettingTexts setting_overrides;
};

// The outcome of reading the command line: options, or the reason it was refused.
struct ParseResult {
    CliOptions options;
    QString error;  // empty when the command line is usable
    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments after the program name. Never touches the file system.
ParseResult parse_arguments(const QStringList &arguments);

// The option that sets the broadcast setting `key` for one run ("--pmt-pid"; both
// options of the carousel's silent track).
QString setting_option_name(const QString &key);

// The full Spanish help shown by --help.
QString help_text();

// The short usage hint printed after a usage error.
QString usage_hint(const QString &error);

}  // namespace vaskel::cli
