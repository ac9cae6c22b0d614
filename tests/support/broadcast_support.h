#pragma once

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// Sound levels and service identity of outputs, read back with ffmpeg's R128 meter and
// ffprobe; media whose loudness is known; and a settings file of the test's own.
namespace testsupport {

struct Loudness {
    double integrated = 0;  // LUFS
    double true_peak = 0;   // dBTP
};

// The first audio stream of `path` through ffmpeg's ebur128 meter with true peak, from
// `start` seconds for `duration` seconds when given (a segment of a sequence).
Loudness loudness_of(const QString &path, double start = -1, double duration = -1);

// A clip with a small moving picture and pink noise band-limited like programme sound.
// "quiet" is about -35 LUFS with one short click whose peak a +12 dB gain would take
// over 0 dBTP; "loud" is about -12 LUFS with its true peak near -1 dBTP.
enum class NoiseLevel { Quiet, Loud };
void make_noise_clip(const QString &path, double seconds, NoiseLevel level);

// The same sound without a picture, in the format of the file extension.
void make_noise_audio(const QString &path, double seconds, NoiseLevel level);

// ffprobe -show_programs: the first program, with its tags and streams.
QJsonObject first_program(const QString &path);

// Points the user's settings file (native format, user scope) into a fresh directory
// for the life of the object, so no test reads or writes the real one. Child processes
// get the same directory through XDG_CONFIG_HOME.
class TemporarySettings {
public:
    TemporarySettings();
    ~TemporarySettings();
    QString path() const { return dir_.path(); }
    // The settings file the application's names give inside it.
    QString file() const;

private:
    QTemporaryDir dir_;
};

}  // namespace testsupport
