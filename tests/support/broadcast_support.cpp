/*
 * Builds and measures test media with ffmpeg and ffprobe, and points QSettings at a temporary
 * directory. Clips are made from generated video and seeded pink noise at two levels, so repeated
 * runs produce the same audio. loudness_of parses the EBU R128 meter's stderr into integrated
 * loudness and true peak.
 */
#include "support/broadcast_support.h"

#include "support/test_media.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>

#include <limits>

namespace testsupport {

namespace {

// The pink noise of both levels, low-passed at 8 kHz as speech and most music are.
QString noise_source(double seconds, NoiseLevel level)
{
    // One click of 3 ms, 22 dB over the noise; frames of 1 ms let the volume step
    // cover exactly that span.
    if (level == NoiseLevel::Quiet)
        return QStringLiteral("anoisesrc=color=pink:amplitude=0.1:seed=1:r=48000:nb_samples=48:"
                              "duration=%1,lowpass=f=8000,aformat=channel_layouts=stereo,"
                              "volume=22dB:enable='between(t,1,1.003)'")
            .arg(seconds);
    // Full amplitude raised 4 dB more, with a different seed.
    return QStringLiteral("anoisesrc=color=pink:amplitude=1:seed=2:r=48000:duration=%1,"
                          "lowpass=f=8000,aformat=channel_layouts=stereo,volume=4dB")
        .arg(seconds);
}

// -y overwrites the output; a nonzero exit stops the whole test program through qFatal with
// ffmpeg's error text.
void run_ffmpeg(const QStringList &args, const QString &what)
{
    QString err;
    if (run("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args, nullptr, &err)
        != 0)
        qFatal("%s failed: %s", qPrintable(what), qPrintable(err));
}

double level(const QString &text)
{
    if (text.endsWith(QLatin1String("inf")))
        return -std::numeric_limits<double>::infinity();
    return text.toDouble();
}

}  // namespace

Loudness loudness_of(const QString &path, double start, double duration)
{
    QStringList args{"-hide_banner", "-nostats"};
    // A negative start or duration means the option is left out.
    if (start >= 0)
        args << "-ss" << QString::number(start, 'f', 3);
    if (duration >= 0)
        args << "-t" << QString::number(duration, 'f', 3);
    args << "-i" << path << "-map"
         << "0:a:0"
         << "-af"
         << "ebur128=peak=true:framelog=verbose"
         << "-f"
         << "null"
         << "-";
    QString err;
    // The exit status is ignored; a failed run shows up as NaN fields.
    run("ffmpeg", args, nullptr, &err);
    // The summary is the last thing the meter prints.
    static const QRegularExpression integrated(QStringLiteral("I:\\s+(\\S+) LUFS"));
    static const QRegularExpression peak(QStringLiteral("Peak:\\s+(\\S+) dBFS"));
    Loudness result{std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::quiet_NaN()};
    // Every match is visited so the last one, the summary, wins; with none the field stays NaN.
    for (auto it = integrated.globalMatch(err); it.hasNext();)
        result.integrated = level(it.next().captured(1));
    for (auto it = peak.globalMatch(err); it.hasNext();)
        result.true_peak = level(it.next().captured(1));
    return result;
}

void make_noise_clip(const QString &path, double seconds, NoiseLevel level)
{
    // A 160×120, 25 fps test pattern with the noise as AAC at 256 kb/s; -shortest ends at the
    // shorter stream.
    run_ffmpeg({"-f", "lavfi", "-i",
                QStringLiteral("testsrc2=size=160x120:rate=25:duration=%1").arg(seconds), "-f",
                "lavfi", "-i", noise_source(seconds, level), "-pix_fmt", "yuv420p", "-c:a", "aac",
                "-b:a", "256k", "-shortest", path},
               QStringLiteral("make_noise_clip"));
}

void make_noise_audio(const QString &path, double seconds, NoiseLevel level)
{
    // ffmpeg picks the audio format from the path's extension.
    run_ffmpeg({"-f", "lavfi", "-i", noise_source(seconds, level), path},
               QStringLiteral("make_noise_audio"));
}

QJsonObject first_program(const QString &path)
{
    QString out;
    // Only the program list is printed, as JSON on stdout.
    run("ffprobe", {"-v", "error", "-print_format", "json", "-show_programs", path}, &out);
    return QJsonDocument::fromJson(out.toUtf8())
        .object()
        .value("programs")
        .toArray()
        .first()
        .toObject();
}

TemporarySettings::TemporarySettings()
{
    // Both the user-scope native path and XDG_CONFIG_HOME point into the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
}

// QSettings keeps the path after the directory is gone; the next test sets its own.
TemporarySettings::~TemporarySettings() = default;

QString TemporarySettings::file() const
{
    // Where QSettings writes under that directory.
    return dir_.filePath(QStringLiteral("VaskelConverter/VaskelConverter.conf"));
}

}  // namespace testsupport
