// The transport stream check on real outputs of the broadcast profile, encoded at test
// time with the profile's own settings, and on faults made from them: by editing bytes
// (each fault must fail its own check and nothing else), by muxing or encoding with one
// setting changed, and by handing over files that are no stream at all.
#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/stream_check/cpb_model.h"
#include "app_core/stream_check/dvb_text.h"
#include "app_core/stream_check/stream_checker.h"
#include "app_core/stream_check/ts_file_reader.h"
#include "app_core/stream_check/video_access_units.h"
#include "support/media_packets_support.h"
#include "support/test_media.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vaskel;

namespace {

// Size in bytes of one MPEG transport stream packet.
constexpr int kPacket = 188;

QByteArray read_all(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write is fatal, since every fault test depends on the file being complete.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void ffmpeg(const QStringList &args)
{
    QString err;
    // Quiet, overwriting ffmpeg; any non-zero exit aborts the whole test program with ffmpeg's
    // error output.
    if (testsupport::run("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args,
                         nullptr, &err)
        != 0)
        qFatal("ffmpeg failed: %s", qPrintable(err));
}

// An output as the application writes it: a moving pattern and a tone through the
// profile's own settings blocks, optionally with one video setting changed.
void encode_profile_stream(const QString &path, double seconds, int width, int height,
                           const QString &profile = QStringLiteral("main"))
{
    // The value following "-profile:v" in the profile's own video arguments is swapped, so every
    // other setting stays as the application uses it.
    QStringList video = broadcast_profile::video_settings();
    video[video.indexOf("-profile:v") + 1] = profile;
    ffmpeg(
        QStringList{"-f", "lavfi", "-i",
                    QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                        .arg(width)
                        .arg(height)
                        .arg(seconds),
                    "-f", "lavfi", "-i",
                    QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                    "-vf", broadcast_profile::frame_chain()}
        + video + broadcast_profile::audio_settings() + broadcast_profile::transport_settings()
        + QStringList{path});
}

// Packet-level views and edits of a transport stream held in memory.
struct TsBytes {
    // Whole file in memory; edits are made on a copy and written out as a fault file.
    QByteArray bytes;

    // Whole packets only; a trailing partial packet is not counted.
    int count() const { return int(bytes.size() / kPacket); }
    const uchar *packet(int i) const
    {
        return reinterpret_cast<const uchar *>(bytes.constData()) + i * kPacket;
    }
    uchar *packet(int i) { return reinterpret_cast<uchar *>(bytes.data()) + i * kPacket; }
    // The 13-bit PID: low five bits of byte 1 and all of byte 2.
    int pid(int i) const { return ((packet(i)[1] & 0x1f) << 8) | packet(i)[2]; }
    // Bit 0x10 of byte 3 is the payload flag.
    bool has_payload(int i) const { return packet(i)[3] & 0x10; }
    bool has_pcr(int i) const
    {
        const uchar *p = packet(i);
        // Adaptation field present (0x20), with non-zero length and its PCR flag (0x10 of byte 5)
        // set.
        return (p[3] & 0x20) && p[4] > 0 && (p[5] & 0x10);
    }
    qint64 pcr(int i) const
    {
        const uchar *b = packet(i) + 6;
        // A 33-bit base at 90 kHz, then six reserved bits and a 9-bit extension; base * 300 +
        // extension gives 27 MHz ticks.
        const qint64 base =
            (qint64(b[0]) << 25) | (b[1] << 17) | (b[2] << 9) | (b[3] << 1) | (b[4] >> 7);
        return base * 300 + (((b[4] & 1) << 8) | b[5]);
    }
    void set_pcr(int i, qint64 value)
    {
        uchar *b = packet(i) + 6;
        // Example: 27 000 054 ticks gives base 90 000 and extension 54.
        const qint64 base = value / 300;
        const int extension = int(value % 300);
        b[0] = uchar(base >> 25);
        b[1] = uchar(base >> 17);
        b[2] = uchar(base >> 9);
        b[3] = uchar(base >> 1);
        // The 0x7e sets the six reserved bits between the base's last bit and the extension's top
        // bit.
        b[4] = uchar(((base & 1) << 7) | 0x7e | (extension >> 8));
        b[5] = uchar(extension);
    }
    // Starts at the middle packet so an edit lands well inside the stream; having no match there
    // is fatal.
    int first_after_middle(const std::function<bool(int)> &wanted) const
    {
        for (int i = count() / 2; i < count(); ++i)
            if (wanted(i))
                return i;
        qFatal("no such packet");
        return -1;
    }
};

// The report must list exactly these 27 checks in this order; tests compare the whole list, and
// the summary counts them as 27.
const QStringList kCheckNames{"sync",
                              "transport_error",
                              "continuity",
                              "pat_repetition",
                              "pmt_repetition",
                              "pmt_pids",
                              "crc",
                              "pcr_interval",
                              "pcr_discontinuity",
                              "pcr_accuracy",
                              "pts_interval",
                              "video_pts_step",
                              "audio_pts_step",
                              "pes_arrival",
                              "mux_rate",
                              "rate_constancy",
                              "video_stream",
                              "video_profile",
                              "video_level",
                              "video_size",
                              "frame_rate",
                              "chroma_format",
                              "audio_stream",
                              "audio_sample_rate",
                              "audio_channels",
                              "audio_bitrate",
                              "hrd_buffer"};

// Check names in report order, for comparison with kCheckNames.
QStringList names_of(const std::vector<CheckResult> &checks)
{
    QStringList names;
    for (const CheckResult &c : checks)
        names << c.name;
    return names;
}

// Units of a constant-rate model: `count` units of `bytes` each, 30 per second, the
// first `delay` ticks of 90 kHz after its first bit arrives (none when 0).
std::vector<AccessUnit> steady_units(int count, qint64 bytes, quint32 delay,
                                     int first_with_delay = 0)
{
    std::vector<AccessUnit> units;
    for (int i = 0; i < count; ++i) {
        AccessUnit unit;
        unit.size_bytes = bytes;
        // 3000 ticks of 90 kHz per unit is 30 units per second.
        unit.dts = 3000 * i;
        unit.pts = unit.dts;
        unit.has_timestamps = true;
        // Only the unit at first_with_delay carries the initial delay; the model is expected to
        // start there and skip earlier units.
        if (delay > 0 && i == first_with_delay)
            unit.initial_cpb_removal_delay = delay;
        units.push_back(unit);
    }
    return units;
}

struct CliRun {
    int exit_code = -1;
    QString out;
    QString err;
};

CliRun run_cli(const QStringList &args)
{
    CliRun run;
    // The CLI is run from the build directory named by VASKEL_TEST_BIN_DIR, capturing both outputs
    // and the exit status.
    run.exit_code =
        testsupport::run(qEnvironmentVariable("VASKEL_TEST_BIN_DIR") + "/vaskelconverter-cli", args,
                         &run.out, &run.err);
    return run;
}

// One JSON object per packet of the selected stream, with pts, dts, size and flags.
QJsonArray ffprobe_packets(const QString &path, const QString &selector)
{
    QString out;
    testsupport::run("ffprobe",
                     {"-v", "error", "-select_streams", selector, "-show_entries",
                      "packet=pts,dts,size,flags", "-of", "json", path},
                     &out);
    return QJsonDocument::fromJson(out.toUtf8()).object().value("packets").toArray();
}

}  // namespace

class TestStreamCheck : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString clean_;
    // Filled in initTestCase; each test looks its fault up by name.
    QMap<QString, QString> faults_;  // fault name -> file

    QString path(const QString &name) const { return dir_.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Two seconds give whole one-second windows for the rate; the other encodes
        // only need their pictures.
        clean_ = path("clean.ts");
        encode_profile_stream(clean_, 2, 1920, 1080);
        // One-second 720p and High-profile encodes exist only to fail the picture-size and profile
        // checks.
        encode_profile_stream(path("720p.ts"), 1, 1280, 720);
        encode_profile_stream(path("high.ts"), 1, 1920, 1080, "high");
        faults_["720p"] = path("720p.ts");
        faults_["high_profile"] = path("high.ts");

        // Muxed again without -muxrate: the rate follows the content. ffmpeg's variable
        // rate mux also spaces PCRs 100 ms apart unless told otherwise, which is a fault
        // of its own, so the PCR period is kept here.
        faults_["variable_rate"] = path("vbr.ts");
        // Stream copy, so only the multiplexing changes.
        ffmpeg({"-i", clean_, "-c", "copy", "-f", "mpegts", "-pcr_period", "20",
                faults_["variable_rate"]});

        QStringList audio = broadcast_profile::audio_settings();
        // The audio is re-encoded with only its sample rate changed; the video is copied.
        audio[audio.indexOf("-ar") + 1] = "44100";
        faults_["audio_44k"] = path("44k.ts");
        ffmpeg(QStringList{"-i", clean_, "-c:v", "copy"} + audio
               + broadcast_profile::transport_settings() + QStringList{faults_["audio_44k"]});

        const TsBytes clean{read_all(clean_)};
        // Each edit works on a copy of the clean bytes, so faults never stack; the result is
        // written to name.ts and registered under name.
        auto fault = [&](const QString &name, const std::function<void(TsBytes &)> &edit) {
            TsBytes edited = clean;
            edit(edited);
            faults_[name] = path(name + ".ts");
            write_all(faults_[name], edited.bytes);
        };
        fault("continuity", [](TsBytes &ts) {
            const int i = ts.first_after_middle(
                [&](int k) { return ts.pid(k) == 0x100 && ts.has_payload(k); });
            // Flips bit 3 of the 4-bit continuity counter in the first video-PID payload packet
            // past the middle.
            ts.packet(i)[3] ^= 0x08;
        });
        // The middle packet loses its 0x47 sync byte.
        fault("sync_byte", [](TsBytes &ts) { ts.packet(ts.count() / 2)[0] = 0x00; });
        fault("pat_removed", [](TsBytes &ts) {
            // Null packets in their place keep the rate and every other packet where it is.
            for (int i = 0; i < ts.count(); ++i) {
                if (ts.pid(i) == 0) {
                    // The top three flag bits of byte 1 are kept and the PID becomes 0x1FFF, the
                    // null PID, so PAT packets disappear without moving anything.
                    ts.packet(i)[1] = (ts.packet(i)[1] & 0xe0) | 0x1f;
                    ts.packet(i)[2] = 0xff;
                }
            }
        });
        fault("pcr_shifted", [](TsBytes &ts) {
            const int i = ts.first_after_middle([&](int k) { return ts.has_pcr(k); });
            // 54 ticks of 27 MHz are 2 µs.
            ts.set_pcr(i, ts.pcr(i) + 54);  // 2 µs at 27 MHz
        });
        fault("pcr_gap", [](TsBytes &ts) {
            // The PCRs after one of them are dropped until the next kept one is 60 ms on.
            const int from = ts.first_after_middle([&](int k) { return ts.has_pcr(k); });
            for (int i = from + 1; i < ts.count(); ++i) {
                if (!ts.has_pcr(i))
                    continue;
                // 60 ms is 60 × 27 000 ticks.
                if (ts.pcr(i) - ts.pcr(from) >= 60 * 27000)
                    break;
                // Only the PCR flag is cleared; the adaptation field stays, so packet sizes and
                // positions do not change.
                ts.packet(i)[5] &= ~0x10;
            }
        });
        fault("sdt_damaged", [](TsBytes &ts) {
            // One byte of the service name in the first SDT: its CRC no longer matches.
            for (int i = 0; i < ts.count(); ++i) {
                // PID 0x11 carries the SDT; only its first packet is changed.
                if (ts.pid(i) == 0x11) {
                    ts.bytes[i * kPacket + 30] = char(ts.bytes[i * kPacket + 30] ^ 0x01);
                    break;
                }
            }
        });
        fault("cut_mid_packet",
              [](TsBytes &ts) { ts.bytes.truncate((ts.count() - 10) * kPacket + 100); });
    }

    // The figures checked are the profile's own, read from its arguments.
    void targets_are_the_profiles()
    {
        // The targets the checker compares against, derived from the broadcast profile's
        // arguments.
        const StreamTargets t = broadcast_targets();
        QCOMPARE(t.mux_rate, 10e6);
        // 77 is H.264 Main and 40 is level 4.0.
        QCOMPARE(t.profile_idc, 77);
        QCOMPARE(t.level_idc, 40);
        QCOMPARE(t.width, 1920);
        QCOMPARE(t.height, 1080);
        QCOMPARE(t.frame_rate, 30.0);
        QCOMPARE(t.chroma_format_idc, 1);
        QCOMPARE(t.sample_rate, 48000);
        QCOMPARE(t.channels, 2);
        QCOMPARE(t.audio_bitrate_kbps, 256);
        QCOMPARE(t.video_bit_rate, 8e6);
        QCOMPARE(t.video_buffer_bits, 8e6);
    }

    void clean_output_passes_every_check()
    {
        const StreamReport report = check_transport_stream(clean_);
        // readable() must hold before the checks mean anything.
        QVERIFY2(report.readable(), qPrintable(report.error_message));
        QCOMPARE(names_of(report.checks), kCheckNames);
        for (const CheckResult &c : report.checks)
            QVERIFY2(c.verdict == CheckVerdict::Pass,
                     qPrintable(c.name + ": " + c.figure + " / " + c.detail));
        QVERIFY(report.conforms());

        // What ffmpeg's muxer was asked for and what the profile fixes.
        QCOMPARE(report.check("mux_rate")->value.value(), 10.0);
        QVERIFY(report.check("pcr_interval")->value.value() <= 40);
        QVERIFY(report.check("pat_repetition")->value.value() <= 110);  // resent every 100 ms
        // Buffer fullness is a percentage and must lie in (0, 100].
        const double fullness = report.check("hrd_buffer")->value.value();
        QVERIFY(fullness > 0 && fullness <= 100);
    }

    // Each fault fails its own check, and no other.
    void each_fault_fails_its_own_check_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("failed");
        // Each row names a fault file and the only checks it may fail, in report order.
        QTest::newRow("continuity counter") << "continuity" << QStringList{"continuity"};
        QTest::newRow("sync byte cleared") << "sync_byte" << QStringList{"sync"};
        QTest::newRow("PAT packets removed") << "pat_removed" << QStringList{"pat_repetition"};
        QTest::newRow("PCR shifted by 2 µs") << "pcr_shifted" << QStringList{"pcr_accuracy"};
        QTest::newRow("60 ms without PCR") << "pcr_gap" << QStringList{"pcr_interval"};
        QTest::newRow("SDT byte changed") << "sdt_damaged" << QStringList{"crc"};
        QTest::newRow("cut mid-packet") << "cut_mid_packet" << QStringList{"sync"};
        // The remux fails both the rate figure and its constancy, nothing else.
        QTest::newRow("muxed without -muxrate")
            << "variable_rate" << QStringList{"mux_rate", "rate_constancy"};
        QTest::newRow("720p") << "720p" << QStringList{"video_size"};
        QTest::newRow("High profile") << "high_profile" << QStringList{"video_profile"};
        QTest::newRow("44.1 kHz audio") << "audio_44k" << QStringList{"audio_sample_rate"};
    }

    void each_fault_fails_its_own_check()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, failed);
        // Fault files made by re-encoding or remuxing are checked the same way as byte edits.
        const StreamReport report = check_transport_stream(faults_.value(fault));
        QVERIFY2(report.readable(), qPrintable(report.error_message));
        QCOMPARE(names_of(report.checks), kCheckNames);
        QCOMPARE(report.failed_checks(), failed);
        QVERIFY(!report.conforms());
    }

    // The figures of the failed checks say what was done to the stream.
    void failed_checks_measure_the_fault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("check");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // Flipping one counter bit breaks the edited packet and the packet after it, so two
        // errors.
        QTest::newRow("one counter broken: itself and the next") << "continuity"
                                                                 << "continuity" << 2.0 << 2.0;
        QTest::newRow("one sync byte") << "sync_byte"
                                       << "sync" << 1.0 << 1.0;
        // The shift is 2000 ns; the range allows for the measuring method.
        QTest::newRow("2 µs in ns") << "pcr_shifted"
                                    << "pcr_accuracy" << 1800.0 << 2100.0;
        // The gap is at least 60 ms by construction and ends at the next kept PCR, within their
        // normal spacing.
        QTest::newRow("gap in ms") << "pcr_gap"
                                   << "pcr_interval" << 60.0 << 81.0;
    }

    void failed_checks_measure_the_fault()
    {
        QFETCH(QString, fault);
        QFETCH(QString, check);
        QFETCH(double, low);
        QFETCH(double, high);
        const StreamReport report = check_transport_stream(faults_.value(fault));
        const CheckResult *c = report.check(check);
        // The check must exist and carry a numeric value.
        QVERIFY(c && c->value);
        QVERIFY2(*c->value >= low && *c->value <= high, qPrintable(c->figure));
    }

    void figures_agree_with_ffprobe_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("1080p Main 48 kHz") << "clean";
        QTest::newRow("720p") << "720p";
        QTest::newRow("High") << "high_profile";
        QTest::newRow("44.1 kHz") << "audio_44k";
    }

    void figures_agree_with_ffprobe()
    {
        QFETCH(QString, file);
        // The clean stream plus the fault files that differ only in picture, profile or audio
        // settings.
        const QString ts = file == "clean" ? clean_ : faults_.value(file);
        const StreamFacts facts = check_transport_stream(ts).facts;
        const QJsonObject probe = testsupport::probe(ts);
        const QJsonObject video = testsupport::streams_of_type(probe, "video").at(0).toObject();
        const QJsonObject audio = testsupport::streams_of_type(probe, "audio").at(0).toObject();

        QCOMPARE(facts.video_profile, video.value("profile").toString());
        // ffprobe gives level 40, which is compared as "4.0".
        QCOMPARE(facts.video_level, QString::number(video.value("level").toInt() / 10.0, 'f', 1));
        QCOMPARE(facts.width, video.value("width").toInt());
        QCOMPARE(facts.height, video.value("height").toInt());
        QCOMPARE(video.value("r_frame_rate").toString(), QStringLiteral("30/1"));
        QCOMPARE(facts.frame_rate.value(), 30.0);
        QCOMPARE(facts.chroma_format, QStringLiteral("4:2:0"));
        QCOMPARE(video.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
        QVERIFY(std::fabs(facts.video_duration - video.value("duration").toString().toDouble())
                < 0.001);

        QCOMPARE(facts.sample_rate, audio.value("sample_rate").toString().toInt());
        QCOMPARE(facts.channels, audio.value("channels").toInt());
        // The report's kbit/s times 1000 must equal ffprobe's bit rate.
        QCOMPARE(facts.audio_bitrate_kbps * 1000, audio.value("bit_rate").toString().toInt());
        // ffprobe gives stream ids as hexadecimal strings.
        QCOMPARE(facts.video_pid, video.value("id").toString().toInt(nullptr, 16));
        QCOMPARE(facts.audio_pid, audio.value("id").toString().toInt(nullptr, 16));

        // Pictures and audio frames, and their span from the first start to the last end.
        for (const QString &kind : {QStringLiteral("v"), QStringLiteral("a")}) {
            const QList<testsupport::Packet> packets = testsupport::packets(ts, kind);
            // Span from the first packet's pts to the stream's end, compared with the report's
            // duration.
            const double span = testsupport::stream_end(ts, kind) - packets.first().pts;
            QCOMPARE(kind == "v" ? facts.video_frames : facts.audio_frames, qint64(packets.size()));
            QVERIFY2(std::fabs((kind == "v" ? facts.video_duration : facts.audio_duration) - span)
                         < 0.001,
                     qPrintable(kind));
        }
    }

    // The reader other tests use: one unit per picture, with the sizes, time stamps and
    // key flags ffprobe reports for the same packets.
    void access_units_match_ffprobe_packets()
    {
        const VideoAccessUnits read = read_video_access_units(clean_);
        QVERIFY(read.error.isEmpty());
        QCOMPARE(read.pid, 0x100);
        const QJsonArray packets = ffprobe_packets(clean_, "v");
        // One access unit per ffprobe packet, compared index by index.
        QCOMPARE(int(read.units.size()), packets.size());
        int with_delay = 0;
        for (int i = 0; i < packets.size(); ++i) {
            const QJsonObject p = packets.at(i).toObject();
            const AccessUnit &unit = read.units[std::size_t(i)];
            QCOMPARE(unit.size_bytes, p.value("size").toString().toLongLong());
            QCOMPARE(unit.pts, qint64(p.value("pts").toDouble()));
            QCOMPARE(unit.dts, qint64(p.value("dts").toDouble()));
            QCOMPARE(unit.key, p.value("flags").toString().startsWith('K'));
            // x264 writes a buffering period with every key picture.
            QCOMPARE(unit.initial_cpb_removal_delay.has_value(), unit.key);
            with_delay += unit.initial_cpb_removal_delay.has_value();
        }
        QCOMPARE(with_delay, 2);  // a key picture every 30 in two seconds
        QVERIFY(read.sps && read.sps->nal_hrd);
        QCOMPARE(read.sps->nal_hrd->bit_rate, quint64(8000000));
        QCOMPARE(read.sps->nal_hrd->cpb_size, quint64(8000000));
        QVERIFY(read.sps->nal_hrd->cbr);

        // Bit rate and buffer size both 8 Mbit, as in the stream's HRD parameters above.
        const BufferModelResult model = simulate_cpb(read.units, 8e6, 8e6);
        QVERIFY(model.within_buffer());
        QCOMPARE(model.units, qint64(read.units.size()));
        // The model starts with the delay carried by the first unit.
        QCOMPARE(double(model.initial_delay),
                 double(*read.units.front().initial_cpb_removal_delay));
    }

    void buffer_model_data()
    {
        QTest::addColumn<int>("count");
        // Rows give the unit count, size per unit, the unit with the initial delay, and the
        // expected outcome.
        QTest::addColumn<qint64>("bytes");  // per unit, at 30 units per second
        QTest::addColumn<int>("delayed_unit");
        QTest::addColumn<bool>("within");
        QTest::addColumn<double>("min_percent");  // for a stream within the buffer
        QTest::addColumn<double>("max_percent");
        QTest::addColumn<qint64>("first_violation");
        // 8 Mbit/s brings 33 333 bytes per picture: a stream of exactly that keeps the
        // fullness where the initial delay of 0.5 s put it.
        QTest::newRow("steady") << 90 << qint64(33333) << 0 << true << 46.67 << 50.0 << qint64(-1);
        QTest::newRow("starts at the first delay")
            << 90 << qint64(33333) << 5 << true << 46.67 << 50.0 << qint64(-1);
        // Twice that: after 14 pictures one is not in when it is due.
        QTest::newRow("pictures too large: underflow")
            << 90 << qint64(66666) << 0 << false << 0.0 << 0.0 << qint64(14);
        // 20 000 bytes: the buffer gains 106 667 bits a picture and is full by the 38th.
        QTest::newRow("pictures too small: overflow")
            << 300 << qint64(20000) << 0 << false << 0.0 << 0.0 << qint64(38);
        // The same pictures in a stream too short to fill the buffer: the bits stop
        // arriving when the stream ends, so it never overflows.
        QTest::newRow("small pictures, short stream")
            << 60 << qint64(20000) << 0 << true << 48.0 << 78.0 << qint64(-1);
    }

    void buffer_model()
    {
        QFETCH(int, count);
        QFETCH(qint64, bytes);
        QFETCH(int, delayed_unit);
        QFETCH(bool, within);
        QFETCH(double, min_percent);
        QFETCH(double, max_percent);
        QFETCH(qint64, first_violation);
        const BufferModelResult r =
            simulate_cpb(steady_units(count, bytes, 45000, delayed_unit), 8e6, 8e6);
        QVERIFY(r.evaluated);
        // Units before the one with the delay are left out of the count.
        QCOMPARE(r.units, qint64(count - delayed_unit));
        QCOMPARE(r.within_buffer(), within);
        QCOMPARE(r.first_violation, first_violation);
        if (within) {
            QVERIFY2(std::fabs(r.min_fullness - min_percent) < 0.05,
                     qPrintable(QString::number(r.min_fullness)));
            QVERIFY2(std::fabs(r.max_fullness - max_percent) < 0.05,
                     qPrintable(QString::number(r.max_fullness)));
        } else {
            // A violation shows as fullness below 0 or above 100.
            QVERIFY(r.min_fullness < 0 || r.max_fullness > 100);
        }
    }

    void buffer_model_needs_a_delay()
    {
        // With delay 0 no unit gets an initial delay, so the model cannot start.
        const BufferModelResult r = simulate_cpb(steady_units(30, 33333, 0), 8e6, 8e6);
        QVERIFY(!r.evaluated);
        // An unevaluated model never counts as within the buffer.
        QVERIFY(!r.within_buffer());
    }

    void files_that_are_no_stream_get_a_clear_message_data()
    {
        // A null array means the file is not made; QByteArray("") writes an empty file.
        QTest::addColumn<QByteArray>("content");  // empty name: the file is not made
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray("") << int(StreamReport::FileError::Empty)
                               << "«input.ts» está vacío.";
        QTest::newRow("text") << QByteArray("no es vídeo\n").repeated(400)
                              << int(StreamReport::FileError::NotTransportStream)
                              << "«input.ts» no es un flujo de transporte MPEG: no empieza con "
                                 "paquetes de 188 bytes con el byte de sincronía 0x47.";
        // 1000 bytes hold five whole packets (940 bytes), too few to carry two PCRs.
        QTest::newRow("first kilobyte only")
            << read_all(clean_).left(1000) << int(StreamReport::FileError::Truncated)
            << "«input.ts» no se puede comprobar: sus 5 paquetes no traen dos referencias de reloj "
               "(PCR); está truncado o no es un flujo completo.";
        // Only the start of the message is fixed; the system's reason follows it.
        QTest::newRow("missing") << QByteArray() << int(StreamReport::FileError::Unreadable)
                                 << "No se pudo leer «input.ts»: ";
    }

    void files_that_are_no_stream_get_a_clear_message()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        QFETCH(QString, message);
        const QString file = path("input.ts");
        QFile::remove(file);
        // isNull, not isEmpty, separates the missing row from the empty one.
        if (!content.isNull())
            write_all(file, content);
        const StreamReport report = check_transport_stream(file);
        QCOMPARE(int(report.error), error);
        QVERIFY2(report.error_message.startsWith(message), qPrintable(report.error_message));
        // No checks run on a file that is not a stream.
        QVERIFY(report.checks.empty());
        QVERIFY(!report.conforms());
        QCOMPARE(report_summary(report),
                 QStringLiteral("Verificación del flujo: Error. ") + report.error_message);
        QCOMPARE(report_json(report).value("result").toString(), QStringLiteral("error"));
    }

    // Bytes that break the packet grid are skipped and the grid is found again.
    void reader_finds_the_grid_again()
    {
        QByteArray bytes = read_all(clean_);
        const int packets = int(bytes.size() / kPacket);
        // 50 bytes of 0x47 at a packet boundary: they look like sync bytes, yet the reader must
        // skip all 50 and resume on the real grid.
        bytes.insert(100 * kPacket, QByteArray(50, '\x47'));
        const QString file = path("junk.ts");
        write_all(file, bytes);
        qint64 seen = 0;
        const TsReadResult read =
            read_ts_packets(file, {}, [&](const std::uint8_t *p, std::size_t count, std::int64_t) {
                for (std::size_t i = 0; i < count; ++i)
                    QCOMPARE(p[i * kPacket], uchar(0x47));
                seen += qint64(count);
            });
        QCOMPARE(int(read.status), int(TsReadResult::Status::Finished));
        // All original packets are seen, with one loss of sync and exactly the 50 inserted bytes
        // skipped.
        QCOMPARE(seen, qint64(packets));
        QCOMPARE(read.sync_losses, qint64(1));
        QCOMPARE(read.skipped_bytes, qint64(50));
    }

    void a_check_can_be_cancelled()
    {
        int polls = 0;
        // The callback returns false on its third call (3 < 3), which cancels the check.
        const StreamReport report = check_transport_stream(clean_, [&] { return ++polls < 3; });
        QVERIFY(report.cancelled);
        QCOMPARE(polls, 3);
        QVERIFY(report.checks.empty());
        QCOMPARE(report_summary(report), QStringLiteral("Verificación del flujo: cancelada."));

        int all_polls = 0;
        // A callback that always returns true lets the check finish normally.
        QVERIFY(check_transport_stream(clean_, [&] { return ++all_polls > 0; }).conforms());
        QVERIFY(all_polls >= 5);  // polled while reading, not only once
    }

    void summary_line_and_reports()
    {
        const StreamReport clean = check_transport_stream(clean_);
        // Numbers use a decimal comma; the summary names the largest PCR gap, the constant rate
        // and the video buffer range.
        QVERIFY2(QRegularExpression(
                     "^Verificación del flujo: conforme \\(PCR máx\\. \\d+,\\d ms, 10,00 Mbit/s "
                     "constante, búfer de vídeo entre \\d+,\\d % y \\d+,\\d %\\)$")
                     .match(report_summary(clean))
                     .hasMatch(),
                 qPrintable(report_summary(clean)));

        const StreamReport gap = check_transport_stream(faults_["pcr_gap"]);
        // A failing summary names the count and each failed check with its figure and limit.
        QVERIFY2(
            QRegularExpression("^Verificación del flujo: falló en 1 de 27 comprobaciones: "
                               "Repetición del PCR: máx\\. \\d+,\\d ms \\(límite: ≤ 40 ms\\)\\.$")
                .match(report_summary(gap))
                .hasMatch(),
            qPrintable(report_summary(gap)));

        const QJsonObject json = report_json(gap);
        QCOMPARE(json.value("result").toString(), QStringLiteral("fail"));
        QCOMPARE(json.value("facts").toObject().value("video").toObject().value("height").toInt(),
                 1080);
        QStringList names, failed;
        // Every check in the JSON carries a title and a figure, and only pcr_interval fails.
        for (const QJsonValue &value : json.value("checks").toArray()) {
            const QJsonObject check = value.toObject();
            names << check.value("name").toString();
            if (check.value("verdict").toString() == "fail")
                failed << check.value("name").toString();
            QVERIFY(!check.value("title").toString().isEmpty());
            QVERIFY(!check.value("figure").toString().isEmpty());
        }
        QCOMPARE(names, kCheckNames);
        QCOMPARE(failed, QStringList{"pcr_interval"});
        QCOMPARE(report_json(clean).value("result").toString(), QStringLiteral("pass"));

        const QString text = report_text(gap);
        // The text report lists the service, program and stream details read from the tables.
        QVERIFY(text.contains("Servicio: Service01, de FFmpeg (flujo de transporte 1, red original "
                              "65281)\nPrograma 1 (PMT en PID 0x1000)\n"));
        QVERIFY(text.contains("Vídeo (PID 0x0100): H.264 Main 4.0, 1920×1080, 30,00 fps, 4:2:0"));
        QVERIFY(text.contains("Audio (PID 0x0101): MPEG-1 Capa II, 48000 Hz, estéreo, 256 kbit/s"));
        QVERIFY(text.contains(
            QRegularExpression("\\[FALLA\\] pcr_interval +Repetición del PCR: máx\\.")));
        QVERIFY(text.endsWith("Resultado: no conforme, 1 de 27 comprobaciones fallan.\n"));
        QVERIFY(report_text(clean).endsWith("Resultado: conforme.\n"));
    }

    // Service and provider names in the character tables a multiplexer may use.
    void names_in_dvb_character_tables_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("default table") << QByteArray("Service01") << "Service01";
        QTest::newRow("UTF-8") << QByteArray("\x15"
                                             "Se\xc3\xb1"
                                             "al")
                               << "Señal";
        QTest::newRow("ISO 8859-15") << QByteArray("\x0b"
                                                   "Caf\xe9 \xa4")
                                     << "Café €";
        // The explicit length keeps the embedded zero byte, which the C-string constructor would
        // stop at.
        QTest::newRow("ISO 8859 by number") << QByteArray("\x10\x00\x09"
                                                          "\xdd"
                                                          "zmir",
                                                          8)
                                            << "İzmir";
        // Length 5 keeps the zero bytes inside the data.
        QTest::newRow("two-byte Unicode") << QByteArray("\x11\x00\xd1\x00"
                                                        "a",
                                                        5)
                                          << "Ña";
        // Empty input decodes to an empty string.
        QTest::newRow("empty") << QByteArray() << "";
    }

    void names_in_dvb_character_tables()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Each row's bytes must decode to exactly the text given with them.
        QCOMPARE(dvb_text(reinterpret_cast<const std::uint8_t *>(bytes.constData()), bytes.size()),
                 text);
    }

    // Declared here and defined after the class.
    void cli_check_reports_and_exit_status();
    void cli_check_usage_errors_data();
    void cli_check_usage_errors();
};

// The tool's check command: the engine's report on standard output, the verdict in the
// exit status.
void TestStreamCheck::cli_check_reports_and_exit_status()
{
    const CliRun clean = run_cli({"check", clean_});
    // Exit status 0 for a conforming stream, with the same text as report_text on standard output.
    QCOMPARE(clean.exit_code, 0);
    QCOMPARE(clean.out, report_text(check_transport_stream(clean_)));
    QVERIFY(clean.err.isEmpty());

    const CliRun clean_json = run_cli({"check", "--json", clean_});
    QCOMPARE(clean_json.exit_code, 0);
    const QJsonObject json = QJsonDocument::fromJson(clean_json.out.toUtf8()).object();
    QCOMPARE(json.value("result").toString(), QStringLiteral("pass"));
    QCOMPARE(json.value("checks").toArray().size(), kCheckNames.size());

    const CliRun gap = run_cli({"check", faults_["pcr_gap"]});
    // Exit status 1 for a stream that fails a check.
    QCOMPARE(gap.exit_code, 1);
    QVERIFY(gap.out.contains(QRegularExpression("\\[FALLA\\] pcr_interval")));
    // --json is accepted after the file as well as before it.
    const CliRun gap_json = run_cli({"check", faults_["pcr_gap"], "--json"});
    QCOMPARE(gap_json.exit_code, 1);
    QCOMPARE(QJsonDocument::fromJson(gap_json.out.toUtf8()).object().value("result").toString(),
             QStringLiteral("fail"));

    const QString text = path("notes.ts");
    write_all(text, QByteArray("esto no es un flujo\n").repeated(100));
    const QString message = QStringLiteral("«notes.ts» no es un flujo de transporte MPEG: no "
                                           "empieza con paquetes de 188 bytes con el byte de "
                                           "sincronía 0x47.\n");
    const CliRun not_ts = run_cli({"check", text});
    // Exit status 2 when the file is no stream: nothing on standard output, the message on
    // standard error.
    QCOMPARE(not_ts.exit_code, 2);
    QVERIFY(not_ts.out.isEmpty());
    QCOMPARE(not_ts.err, message);
    const CliRun not_ts_json = run_cli({"check", "--json", text});
    QCOMPARE(not_ts_json.exit_code, 2);
    const QJsonObject error = QJsonDocument::fromJson(not_ts_json.out.toUtf8()).object();
    QCOMPARE(error.value("result").toString(), QStringLiteral("error"));
    // With --json the error goes into the JSON on standard output and still to standard error.
    QCOMPARE(error.value("error").toString() + "\n", message);
    QCOMPARE(not_ts_json.err, message);

    const CliRun missing = run_cli({"check", path("missing.ts")});
    QCOMPARE(missing.exit_code, 2);
    // The system's reason follows the fixed text, so only the start is compared.
    QVERIFY2(missing.err.startsWith("No se pudo leer «missing.ts»: "), qPrintable(missing.err));

    const CliRun help = run_cli({"--help"});
    QVERIFY(help.out.contains("vaskelconverter-cli check    ARCHIVO.ts [--json]"));
    QVERIFY(help.out.contains("--json"));
}

void TestStreamCheck::cli_check_usage_errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");
    // Each row gives arguments and the problem text that must follow the program name on standard
    // error.
    QTest::newRow("no file") << QStringList{"check"} << "falta el archivo que comprobar";
    QTest::newRow("two files") << QStringList{"check", "a.ts", "b.ts"}
                               << "check comprueba un solo archivo, no 2";
    QTest::newRow("unknown option")
        << QStringList{"check", "--fast", "a.ts"} << "opción desconocida: '--fast'";
    QTest::newRow("json with a value")
        << QStringList{"check", "--json=yes", "a.ts"} << "la opción --json no admite valor";
}

void TestStreamCheck::cli_check_usage_errors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    const CliRun run = run_cli(args);
    // Usage errors exit with 2 like unreadable files, print nothing on standard output, and repeat
    // the check usage line.
    QCOMPARE(run.exit_code, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("vaskelconverter-cli: " + problem), qPrintable(run.err));
    QVERIFY(run.err.contains("vaskelconverter-cli check    ARCHIVO.ts [--json]"));
}

QTEST_GUILESS_MAIN(TestStreamCheck)
#include "test_stream_check.moc"
