/*
 * Builds the muxer options that carry the station's identity by comparing each setting with a
 * default-constructed BroadcastSettings. Those options are then spliced into a command just before
 * its output path.
 */
#include "app_core/settings/stream_identity.h"

namespace vaskel {

QStringList stream_identity_arguments(const BroadcastSettings &settings)
{
    const BroadcastSettings defaults;
    QStringList args;
    // A numeric option is added as the option and a decimal value only when the value differs from
    // its default. For example, pmt_pid 0x1001 gives "-mpegts_pmt_start_pid 4097", while 0x1000
    // adds nothing.
    const auto number = [&](const char *option, int value, int default_value) {
        if (value != default_value)
            args << QString::fromLatin1(option) << QString::number(value);
    };
    number("-mpegts_service_id", settings.program_number, defaults.program_number);
    number("-mpegts_transport_stream_id", settings.transport_stream_id,
           defaults.transport_stream_id);
    number("-mpegts_original_network_id", settings.original_network_id,
           defaults.original_network_id);
    number("-mpegts_pmt_start_pid", settings.pmt_pid, defaults.pmt_pid);
    number("-mpegts_start_pid", settings.start_pid, defaults.start_pid);
    // The muxer takes the SDT's names from the output's metadata.
    if (settings.service_name != defaults.service_name)
        args << QStringLiteral("-metadata")
             << QStringLiteral("service_name=") + settings.service_name;
    if (settings.provider_name != defaults.provider_name)
        args << QStringLiteral("-metadata")
             << QStringLiteral("service_provider=") + settings.provider_name;
    return args;
}

QStringList with_stream_identity(QStringList command, const BroadcastSettings &settings)
{
    const QStringList identity = stream_identity_arguments(settings);
    // An empty command has no output path to insert before, so it comes back unchanged, as does
    // any command when every setting is at its default.
    if (!identity.isEmpty() && !command.isEmpty()) {
        // The output path is removed and put back after the identity arguments, so it stays last.
        const QString output = command.takeLast();
        command << identity << output;
    }
    return command;
}

}  // namespace vaskel
