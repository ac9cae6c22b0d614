#include "app_core/ffmpeg_processor/media_processor.h"
#include "support/test_media.h"

#include <QtTest>

#include <sys/stat.h>

using namespace vaskel;

class TestMediaProbes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void duration_data();
    void duration();
    void duration_probe_of_a_stuck_encoder_leaves_no_process();
    void audio_probe_data();
    void audio_probe();
    void missing_encoder_gives_no_value();

private:
    QTemporaryDir dir;
};

void TestMediaProbes::initTestCase()
{
    QVERIFY(dir.isValid());
    testmedia::make_clip(dir.filePath("clip.mp4"), 2.5, 64, 48, true);
    testmedia::make_clip(dir.filePath("mute.mkv"), 1, 64, 48, false);
    testmedia::make_audio(dir.filePath("tone.wav"), 1.2);
    // A real video under an image name: a value would prove that a child ran.
    QVERIFY(QFile::copy(dir.filePath("clip.mp4"), dir.filePath("clip.PNG")));
    QFile junk(dir.filePath("junk.mp4"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'z'));
}

void TestMediaProbes::duration_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("seconds");  // invalid: no value
    QTest::newRow("clip, fraction dropped") << "clip.mp4" << QVariant(2.0);
    QTest::newRow("audio") << "tone.wav" << QVariant(1.0);
    QTest::newRow("image name starts no child") << "clip.PNG" << QVariant();
    QTest::newRow("unreadable") << "junk.mp4" << QVariant();
    QTest::newRow("missing") << "nada.mp4" << QVariant();
}

void TestMediaProbes::duration()
{
    QFETCH(QString, name);
    QFETCH(QVariant, seconds);
    const std::optional<double> found = MediaProcessor::get_media_duration(dir.filePath(name));
    QCOMPARE(found.has_value(), seconds.isValid());
    if (found)
        QCOMPARE(*found, seconds.toDouble());
}

void TestMediaProbes::duration_probe_of_a_stuck_encoder_leaves_no_process()
{
    // Opening a FIFO blocks until a writer comes, which none ever does.
    const QString fifo = dir.filePath("stuck_probe_fifo.ts");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!MediaProcessor::get_media_duration(fifo).has_value());
    QVERIFY(!testmedia::process_running("stuck_probe_fifo.ts"));
    QCOMPARE(testmedia::zombie_children(), 0);
}

void TestMediaProbes::audio_probe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("audio");
    QTest::newRow("clip with sound") << "clip.mp4" << true;
    QTest::newRow("clip without sound") << "mute.mkv" << false;
    QTest::newRow("audio file") << "tone.wav" << true;
    QTest::newRow("unreadable") << "junk.mp4" << false;
    QTest::newRow("missing") << "nada.mp4" << false;
}

void TestMediaProbes::audio_probe()
{
    QFETCH(QString, name);
    QFETCH(bool, audio);
    QCOMPARE(MediaProcessor::has_audio(dir.filePath(name)), audio);
}

void TestMediaProbes::missing_encoder_gives_no_value()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.filePath("no-programs-here").toUtf8());
    const std::optional<double> seconds =
        MediaProcessor::get_media_duration(dir.filePath("clip.mp4"));
    const bool audio = MediaProcessor::has_audio(dir.filePath("clip.mp4"));
    qputenv("PATH", path);
    QVERIFY(!seconds.has_value());
    QVERIFY(!audio);
}

QTEST_GUILESS_MAIN(TestMediaProbes)
#include "test_media_probes.moc"
