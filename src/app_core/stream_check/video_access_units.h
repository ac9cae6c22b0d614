#pragma once

#include "app_core/stream_check/h264_access_units.h"
#include "app_core/stream_check/ts_file_reader.h"

#include <QString>

#include <optional>
#include <vector>

namespace vaskel {

// The H.264 access units of a transport stream file, in decoding order.
struct VideoAccessUnits {
    QString error;  // a Spanish sentence when the file could not be read as a stream
    bool cancelled = false;
    int pid = -1;  // the video PID, -1 when the file has no H.264 stream
    std::vector<AccessUnit> units;
    std::optional<h264::Sps> sps;  // the first sequence parameter set
};

// Reads the first H.264 stream of a transport stream file (the first one its PMT
// names, or without a PMT the first PES with a video stream id). Each unit is kept, so
// memory grows with the file: meant for outputs of a few minutes, such as tests that
// put an output through the buffer model with simulate_cpb().
VideoAccessUnits read_video_access_units(const QString &path, const KeepGoing &keep_going = {});

}  // namespace vaskel
