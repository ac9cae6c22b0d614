#pragma once

#include "app_core/jobs/output_file.h"
#include "app_core/settings/broadcast_settings.h"

#include <QString>
#include <QStringList>

namespace vaskel {

// One carousel job as the page and the command-line tool gather it. FFmpegWorker runs
// it in its own thread: the output, every image and the audio are checked first;
// then the images are standardised into the job's fresh temporary directory (a stop
// is honoured between two images), the carousel list is written, the carousel
// command is built and run, and the result takes the output's name only on success.
// The temporary directory goes before the job's `finished`.
struct CarouselJob {
    QStringList images;  // in the order shown
    QString audio;       // looping background sound; empty for none
    QString output;
    int seconds_per_image = 5;
    ExistingOutput existing_output = ExistingOutput::Keep;
    // The station's identity in the output, the song's loudness norm and, without a
    // song, whether the carousel carries a silent track.
    BroadcastSettings broadcast;

    // The expected length: every image gathered, times the seconds per image.
    double total_duration() const { return double(images.size()) * seconds_per_image; }
};

}  // namespace vaskel
