/*
 * Runs external programs and builds test media. run wraps QProcess with start and finish timeouts.
 * The make_* functions generate clips and tones from ffmpeg lavfi sources and stills with
 * QPainter, and they abort the test binary through qFatal on failure. probe, streams_of_type and
 * packet_times read streams back through ffprobe. process_running and zombie_children scan /proc
 * for leftover processes.
 */
#include "support/test_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace testsupport {

// Returns the exit code, or -1 when the program fails to start within 10 s, outlives timeout_ms
// (it is then killed) or crashes.
int run(const QString &program, const QStringList &args, QString *out, QString *err, int timeout_ms)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    // Closing stdin makes a program that reads input see end of file instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        // Reaps the killed process before QProcess is destroyed.
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void make_clip(const QString &path, double seconds, int w, int h, bool with_audio, int fps)
{
    QStringList args{
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        QString("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(w).arg(h).arg(fps).arg(seconds)};
    // A second lavfi input adds a 440 Hz tone; -shortest trims the output to the shorter of
    // picture and sound.
    if (with_audio)
        args << "-f"
             << "lavfi"
             << "-i" << QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    args << "-pix_fmt"
         << "yuv420p"
         << "-shortest" << path;
    QString err;
    const int rc = run("ffmpeg", args, nullptr, &err);
    if (rc != 0)
        qFatal("make_clip failed for %s: %s", qPrintable(path), qPrintable(err));
}

void make_image(const QString &path, int w, int h, const QString &color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(color));
    QPainter painter(&image);
    // The line is a twentieth of the shorter side wide and at least 1 pixel, e.g. 18 for 640 x
    // 360.
    painter.setPen(QPen(Qt::white, qMax(1, qMin(w, h) / 20)));
    painter.drawLine(0, 0, w - 1, h - 1);
    painter.end();
    if (!image.save(path))
        qFatal("make_image failed for %s", qPrintable(path));
}

void make_audio(const QString &path, double seconds)
{
    QString err;
    const int rc =
        run("ffmpeg",
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QString("sine=frequency=330:sample_rate=44100:duration=%1").arg(seconds), path},
            nullptr, &err);
    if (rc != 0)
        qFatal("make_audio failed for %s: %s", qPrintable(path), qPrintable(err));
}

QJsonObject probe(const QString &path)
{
    QString out;
    // ffprobe's exit code is ignored; a failure leaves out empty, which parses to an empty object.
    run("ffprobe", {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path},
        &out);
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QJsonArray streams_of_type(const QJsonObject &probe, const QString &codec_type)
{
    QJsonArray result;
    for (const auto &s : probe.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == codec_type)
            result.append(s);
    return result;
}

QList<double> packet_times(const QString &path, const QString &stream_selector)
{
    QString out;
    run("ffprobe",
        {"-v", "error", "-select_streams", stream_selector + ":0", "-show_entries",
         "packet=pts_time", "-of", "csv=p=0", path},
        &out);
    QList<double> times;
    // csv=p=0 prints one pts per line; lines that do not parse, such as "N/A", are skipped.
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
        // Packets with side data get a trailing separator in ffprobe's csv output.
        bool ok = false;
        const double t = line.section(',', 0, 0).trimmed().toDouble(&ok);
        if (ok)
            times << t;
    }
    return times;
}

bool process_running(const QString &needle)
{
    // Only numeric entries of /proc are processes.
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : entries) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = cmdline.readAll();
        QFile stat("/proc/" + pid + "/stat");
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            // The command name in stat is in parentheses and may itself contain spaces or ')', so
            // the state is read two bytes after the last ')', e.g. 'Z' in "12 (ffmpeg) Z 1".
            const int close = s.lastIndexOf(')');
            if (close > 0 && s.size() > close + 2 && s.at(close + 2) == 'Z')
                continue;  // a zombie has no command line worth matching
        }
        // Arguments in cmdline are NUL-separated; joining them with spaces lets `needle` span
        // several arguments.
        if (QString::fromLocal8Bit(QByteArray(raw).replace('\0', ' ')).contains(needle))
            return true;
    }
    return false;
}

int zombie_children()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        if (close < 0)
            continue;
        // After ") " the first field is the state and the second the parent pid, so zombies whose
        // parent is this process are counted.
        const QList<QByteArray> fields = s.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) == "Z" && fields.at(1) == self)
            ++count;
    }
    return count;
}

}  // namespace testsupport
