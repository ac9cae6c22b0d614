#pragma once

#include "app_core/settings/broadcast_settings.h"

#include <QStringList>

namespace vaskel {

// The muxer arguments that give a transport stream the station's identity: program
// number, transport stream and original network ids, PMT and first elementary PID,
// and the SDT's service and provider names, written as UTF-8 exactly as typed. Only
// values that differ from the defaults appear, so the defaults give an empty list and
// the command lines of a run without settings. They stand after the transport
// settings, right before the output path.
QStringList stream_identity_arguments(const BroadcastSettings &settings);

// `command`, a command line that ends with its output path, with the identity
// arguments put right before that path; unchanged at the defaults.
QStringList with_stream_identity(QStringList command, const BroadcastSettings &settings);

}  // namespace vaskel
