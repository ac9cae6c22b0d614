// Every output is BT.709 SDR, limited range, converted and tagged. Sources of each kind
// (SD BT.601 tagged and untagged, HD BT.709 tagged and untagged, BT.2020, HDR PQ and
// HLG, photos) hold a flat RGB (40, 180, 60) patch; they go through the real probe,
// the real builders and the real encoder, and the output's samples are read back with
// the BT.709 equations, as an HD receiver reads them.

#include "app_core/encoder/encoder_program.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/jobs/sequence_worker.h"
#include "support/colour_support.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QImage>
#include <QtTest>

#include <cmath>

using namespace vaskel;
using testsupport::Rgb;

namespace {

const Rgb kPatch{40, 180, 60};
const QString kPatchColour = "0x28B43C";
const QString kBt709Tags = "tv bt709/bt709/bt709";

// Luminances of the grey bars of the HDR sources, in nits, left to right.
const QList<double> kBarNits{0.5, 5, 20, 50, 100, 203, 400, 1000};
constexpr int kHundredNitBar = 4;

// 10-bit limited-range code of a signal level 0..1.
int code10(double signal)
{
    return int(std::lround(64 + 876 * signal));
}

// SMPTE ST 2084 inverse EOTF.
double pq_signal(double nits)
{
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// ARIB STD-B67 signal of a grey shown at `nits` on the nominal 1000-nit display
// (system gamma 1.2).
double hlg_signal(double nits)
{
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    const double scene = std::pow(nits / 1000, 1 / 1.2);
    return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
}

void make(const QStringList &ffmpeg_args, const QString &path)
{
    QString err;
    const int rc = testsupport::run(
        "ffmpeg", QStringList{"-v", "error", "-y"} + ffmpeg_args + QStringList{path}, nullptr,
        &err);
    QVERIFY2(rc == 0, qPrintable(err));
}

void run_command(const QStringList &command)
{
    QString err;
    const int rc = testsupport::run(command.first(), command.mid(1), nullptr, &err);
    QVERIFY2(rc == 0, qPrintable(command.join(' ') + "\n" + err.right(2000)));
}

// A flat patch clip whose samples were made with `matrix` ("bt601", "bt709") and whose
// stream carries `tags` (encoder options; none for an untagged source).
void make_patch_clip(const QString &path, QSize size, const QString &matrix,
                     const QStringList &tags, double seconds = 0.2)
{
    make(QStringList{"-f", "lavfi", "-i",
                     QString("color=c=%1:size=%2x%3:rate=25:duration=%4,format=rgb24")
                         .arg(kPatchColour)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(seconds),
                     "-vf",
                     QString("scale=out_color_matrix=%1:out_range=tv,format=yuv420p").arg(matrix)}
             + tags + QStringList{"-c:v", "libx264", "-qp", "2"},
         path);
}

// A 10-bit HEVC BT.2020 source like a phone's: the top half grey bars at kBarNits
// (codes computed here from the transfer's own formula), the bottom half the patch made
// HDR by zscale with SDR white at 100 nits. `transfer` is "smpte2084" or "arib-std-b67".
void make_hdr_clip(const QString &path, const QString &transfer, double seconds = 0.2)
{
    QList<int> codes;
    for (const double nits : kBarNits)
        codes << code10(transfer == "smpte2084" ? pq_signal(nits) : hlg_signal(nits));
    QString bars = QString::number(codes.last());
    for (int i = codes.size() - 2; i >= 0; --i)
        bars = QString("if(lt(X,%1*W/8),%2,%3)").arg(i + 1).arg(codes[i]).arg(bars);
    const QString graph =
        QString("color=c=black:size=320x90:rate=25:duration=%1,format=yuv420p10le,"
                "geq=lum='%2':cb=512:cr=512[bars];"
                "color=c=%3:size=320x90:rate=25:duration=%1,format=gbrp,"
                "zscale=tin=bt709:pin=bt709:min=gbr:rin=full:t=%4:p=2020:m=2020_ncl:r=tv:npl=100,"
                "format=yuv420p10le[patch];[bars][patch]vstack")
            .arg(seconds)
            .arg(bars, kPatchColour, transfer);
    make({"-filter_complex", graph, "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1",
          "-colorspace", "bt2020nc", "-color_primaries", "bt2020", "-color_trc", transfer,
          "-color_range", "tv"},
         path);
}

void make_photo(const QString &path)
{
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(QColor(int(kPatch.r), int(kPatch.g), int(kPatch.b)));
    QVERIFY(picture.save(path));
}

void verify_patch(const Rgb &found, const Rgb &expected, double tolerance)
{
    const QString text = QString("RGB (%1, %2, %3), expected (%4, %5, %6) within %7")
                             .arg(found.r, 0, 'f', 1)
                             .arg(found.g, 0, 'f', 1)
                             .arg(found.b, 0, 'f', 1)
                             .arg(expected.r)
                             .arg(expected.g)
                             .arg(expected.b)
                             .arg(tolerance);
    QVERIFY2(qAbs(found.r - expected.r) <= tolerance && qAbs(found.g - expected.g) <= tolerance
                 && qAbs(found.b - expected.b) <= tolerance,
             qPrintable(text));
}

// The bars of an HDR source (top half of the picture) as full-range grey levels.
QList<double> bar_levels(const testsupport::DecodedFrame &frame)
{
    QList<double> levels;
    for (int i = 0; i < kBarNits.size(); ++i) {
        const QPoint centre(int((i + 0.5) * 1920 / kBarNits.size()), 270);
        levels << testsupport::grey_level(frame.block(centre).y);
    }
    return levels;
}

// An SDR picture of the HDR bars: darker bars stay darker, a 100-nit white is near
// white, light beyond it is rolled off, not clipped at once, and mid-greys are not dim.
void verify_plausible_sdr(const QList<double> &levels)
{
    QStringList text;
    for (const double level : levels)
        text << QString::number(level, 'f', 0);
    const QByteArray shown = ("grey levels " + text.join(' ')).toUtf8();
    for (int i = 1; i < levels.size(); ++i)
        QVERIFY2(levels[i] > levels[i - 1] + 2, shown.constData());
    QVERIFY2(levels[kHundredNitBar] >= 200, shown.constData());
    QVERIFY2(levels.last() >= 245, shown.constData());
    QVERIFY2(levels[kHundredNitBar + 1] < 250, shown.constData());
    QVERIFY2(levels[2] >= 100 && levels[2] <= 170, shown.constData());  // 20 nits
    QVERIFY2(levels.first() < 40, shown.constData());
}

}  // namespace

class TestColourConversion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void every_output_is_bt709_data();
    void every_output_is_bt709();
    void bt709_hd_source_is_pictured_as_before_data();
    void bt709_hd_source_is_pictured_as_before();
    void every_segment_of_a_sequence_is_bt709();

private:
    QString source(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    QString encoder;
};

void TestColourConversion::initTestCase()
{
    QVERIFY(dir.isValid());
    encoder = locate_encoder();
    make_patch_clip(source("sd_pal_bt601.mp4"), {720, 576}, "bt601",
                    {"-colorspace", "bt470bg", "-color_primaries", "bt470bg", "-color_trc", "bt709",
                     "-color_range", "tv"});
    make_patch_clip(source("sd_untagged.mp4"), {320, 240}, "bt601", {});
    make_patch_clip(source("hd_bt709.mp4"), {1280, 720}, "bt709",
                    {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                     "-color_range", "tv"});
    make_patch_clip(source("hd_untagged.mp4"), {1280, 720}, "bt709", {});
    make({"-f", "lavfi", "-i",
          QString("color=c=%1:size=320x180:rate=25:duration=0.2,format=gbrp,"
                  "zscale=tin=bt709:pin=bt709:min=gbr:rin=full:t=bt2020-10:p=2020:m=2020_ncl:r=tv,"
                  "format=yuv420p10le")
              .arg(kPatchColour),
          "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1", "-colorspace",
          "bt2020nc", "-color_primaries", "bt2020", "-color_trc", "bt2020-10", "-color_range",
          "tv"},
         source("bt2020_sdr.mp4"));
    make_hdr_clip(source("hdr_pq.mp4"), "smpte2084");
    make_hdr_clip(source("hdr_hlg.mp4"), "arib-std-b67");
    make_photo(source("photo.png"));
    make_photo(source("photo.jpg"));
}

void TestColourConversion::every_output_is_bt709_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("command");  // convert, still, carousel
    QTest::addColumn<int>("path");         // the conversion the probe should choose
    QTest::addColumn<bool>("hdr");         // bars and patch instead of a flat patch

    const int matrix = int(ColourPath::matrix);
    QTest::newRow("SD tagged BT.601") << "sd_pal_bt601.mp4"
                                      << "convert" << matrix << false;
    QTest::newRow("SD untagged") << "sd_untagged.mp4"
                                 << "convert" << matrix << false;
    QTest::newRow("HD tagged BT.709") << "hd_bt709.mp4"
                                      << "convert" << int(ColourPath::as_is) << false;
    QTest::newRow("HD untagged") << "hd_untagged.mp4"
                                 << "convert" << int(ColourPath::as_is) << false;
    QTest::newRow("BT.2020 SDR") << "bt2020_sdr.mp4"
                                 << "convert" << int(ColourPath::wide_gamut) << false;
    QTest::newRow("HDR PQ 10-bit") << "hdr_pq.mp4"
                                   << "convert" << int(ColourPath::tone_map) << true;
    QTest::newRow("HDR HLG 10-bit") << "hdr_hlg.mp4"
                                    << "convert" << int(ColourPath::tone_map) << true;
    QTest::newRow("PNG photo, still") << "photo.png"
                                      << "still" << -1 << false;
    QTest::newRow("JPEG photo, still") << "photo.jpg"
                                       << "still" << -1 << false;
    QTest::newRow("JPEG photo, carousel") << "photo.jpg"
                                          << "carousel" << -1 << false;
}

void TestColourConversion::every_output_is_bt709()
{
    QFETCH(QString, name);
    QFETCH(QString, command);
    QFETCH(int, path);
    QFETCH(bool, hdr);

    const QString output = dir.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + ".ts");
    if (command == "convert") {
        const MediaProcessor::StreamFacts facts = MediaProcessor::probe_streams(source(name));
        QCOMPARE(int(facts.video_colour.path()), path);
        run_command(MediaProcessor::get_convert_command_with_silent_audio(source(name), output,
                                                                          facts.video_colour));
    } else {
        const QString frames_dir = dir.filePath(name + "_" + command);
        QVERIFY(QDir().mkpath(frames_dir));
        const QStringList frames =
            MediaProcessor::prepare_images_for_carousel({source(name)}, frames_dir);
        QCOMPARE(frames.size(), 1);
        if (command == "still") {
            run_command(
                MediaProcessor::get_still_image_segment_command(encoder, frames[0], 1, output));
        } else {
            const QString list =
                MediaProcessor::generate_carousel_concat_file(frames, 1, frames_dir);
            run_command(MediaProcessor::get_carousel_command(list, QString(), output, 1));
        }
    }

    QCOMPARE(testsupport::stream_colour(output), kBt709Tags);
    const testsupport::DecodedFrame frame = testsupport::decode_frame(output);
    if (!hdr) {
        verify_patch(testsupport::bt709_rgb(frame.block({960, 540})), kPatch, 4);
        return;
    }
    verify_plausible_sdr(bar_levels(frame));
    // The patch's brightest channel lies below the tone curve's knee (50 nits), so its
    // colour comes back nearly as it was made; the margin covers the two conversions.
    verify_patch(testsupport::bt709_rgb(frame.block({960, 810})), kPatch, 6);
}

void TestColourConversion::bt709_hd_source_is_pictured_as_before_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("tagged") << "hd_bt709_texture.mp4";
    QTest::newRow("untagged") << "hd_untagged_texture.mp4";
}

void TestColourConversion::bt709_hd_source_is_pictured_as_before()
{
    // The frames handed to the encoder are compared: the encodes themselves are not
    // reproducible run to run (rate control with threads), even for one command line.
    QFETCH(QString, name);
    const bool tagged = QString(QTest::currentDataTag()) == "tagged";
    make({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=0.3,format=rgb24", "-vf",
          "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264", "-qp",
          "10"},
         source(name));
    if (tagged) {
        // Tag it afterwards by stream copy, so both rows hold the same samples.
        const QString untagged = source(name + ".untagged.mp4");
        QVERIFY(QFile::rename(source(name), untagged));
        make({"-i", untagged, "-c", "copy", "-bsf:v",
              "h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1"},
             source(name));
    }
    const MediaProcessor::StreamFacts facts = MediaProcessor::probe_streams(source(name));
    QCOMPARE(facts.video_colour.matrix, tagged ? QString("bt709") : QString());
    const QStringList command = MediaProcessor::get_convert_command_with_silent_audio(
        source(name), "unused.ts", facts.video_colour);

    // The picture part of the command (inputs, chain, aspect, pixel format), then the
    // frames in place of the encoder: with the colour settings, and with the chain as it
    // was before colours were converted, without them.
    const QStringList picture = command.mid(0, command.indexOf("-map"));
    const QStringList now = picture + QStringList{"-map",
                                                  "0:v:0",
                                                  "-colorspace",
                                                  "bt709",
                                                  "-color_primaries",
                                                  "bt709",
                                                  "-color_trc",
                                                  "bt709",
                                                  "-color_range",
                                                  "tv",
                                                  "-f",
                                                  "framemd5",
                                                  "-"};
    QStringList before = picture + QStringList{"-map", "0:v:0", "-f", "framemd5", "-"};
    before[before.indexOf("-vf") + 1] =
        "yadif=deint=interlaced,fps=30,scale=round(iw*sar):ih,setsar=1,"
        "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2";
    QString now_frames;
    QString before_frames;
    QCOMPARE(testsupport::run(now.first(), now.mid(1), &now_frames), 0);
    QCOMPARE(testsupport::run(before.first(), before.mid(1), &before_frames), 0);
    QVERIFY(now_frames.count('\n') > 8);
    QCOMPARE(now_frames, before_frames);
}

void TestColourConversion::every_segment_of_a_sequence_is_bt709()
{
    // SD, HDR and a photo joined: without conversion the SPS colour description would
    // change from segment to segment.
    make_patch_clip(source("seq_sd.mp4"), {720, 576}, "bt601",
                    {"-colorspace", "bt470bg", "-color_primaries", "bt470bg", "-color_trc", "bt709",
                     "-color_range", "tv"},
                    0.4);
    make_hdr_clip(source("seq_pq.mp4"), "smpte2084", 0.4);
    const QString output = dir.filePath("sequence.ts");
    SequenceWorker worker({source("seq_sd.mp4"), source("seq_pq.mp4"), source("photo.jpg")}, output,
                          1);
    testsupport::JobRecorder recorder;
    QVERIFY(recorder.run(&worker));
    QVERIFY2(recorder.outcome().success, qPrintable(recorder.outcome().text));

    const QStringList colours = testsupport::frame_colours(output);
    QVERIFY2(colours.size() >= 12 + 12 + 30, qPrintable(QString::number(colours.size())));
    QCOMPARE(colours.count(kBt709Tags), colours.size());
    // The worker handed each video's probed colour to its command: the SD patch and the
    // tone-mapped HDR picture come out right in the joined file (12 frames each).
    verify_patch(testsupport::bt709_rgb(testsupport::decode_frame(output, 4).block({960, 540})),
                 kPatch, 4);
    verify_plausible_sdr(bar_levels(testsupport::decode_frame(output, 18)));
}

QTEST_MAIN(TestColourConversion)
#include "test_colour_conversion.moc"
