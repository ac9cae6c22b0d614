/*
 * Tests how concat lists for the encoder are written and read back. Carousel lists give each frame
 * a file line and a duration, then name the last frame once more. File lines turn backslashes into
 * slashes and escape single quotes, and any path with a line break is refused. A list without a
 * directory is a new, owner-only temporary file. Segment lists carry durations only when every
 * segment has one. `init()` gives each test an empty temporary directory, and `lines_of` reads a
 * written list back for comparison.
 */
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/concat_list.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "support/media_packets_support.h"
#include "support/test_media.h"

#include <QtTest>

using namespace vaskel;

namespace {

// Returns the lines without their final break, or `{}` for an empty file. An unreadable file or a
// missing final break gives a one-item sentinel list, so that comparison fails visibly. Example:
// "a\nb\n" is chopped to "a\nb" and split into {"a", "b"}.
QStringList lines_of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {"<unreadable>"};
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return {};
    if (!text.endsWith('\n'))
        return {"<last line without a line break>"};
    // Dropping the last '\n' first keeps `split` from adding an empty last element.
    return text.chopped(1).split('\n');
}

}  // namespace

class TestConcatList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void carousel_list_data();
    void carousel_list();
    void file_line_escaping_data();
    void file_line_escaping();
    void line_break_in_a_path_is_refused();
    void second_list_replaces_the_first();
    void list_without_directory_is_new_and_private();
    void segment_list_data();
    void segment_list();
    void encoder_reads_back_quoted_non_ascii_paths();

private:
    // Held by pointer so `init()` can replace it before every test; the replaced directory is
    // deleted together with its files.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestConcatList::init()
{
    // Runs before each test function, so `second_list_replaces_the_first` can count the files it
    // finds as its own.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestConcatList::carousel_list_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QStringList>("lines");
    // No frames must give an empty file, which `lines_of` turns into an empty list.
    QTest::newRow("none") << QStringList() << 5.0 << QStringList();
    QTest::newRow("one frame") << QStringList{"/t/frame_0000.jpg"} << 5.0
                               << QStringList{"file '/t/frame_0000.jpg'", "duration 5",
                                              "file '/t/frame_0000.jpg'"};
    // The last frame is listed twice: once with its duration and once more without one.
    QTest::newRow("two frames, last repeated")
        << QStringList{"/t/frame_0000.jpg", "/t/frame_0002.jpg"} << 5.0
        << QStringList{"file '/t/frame_0000.jpg'", "duration 5", "file '/t/frame_0002.jpg'",
                       "duration 5", "file '/t/frame_0002.jpg'"};
    QTest::newRow("fractional seconds")
        << QStringList{"/t/a.jpg"} << 2.5
        << QStringList{"file '/t/a.jpg'", "duration 2.5", "file '/t/a.jpg'"};
    QTest::newRow("an hour") << QStringList{"/t/a.jpg"} << 3600.0
                             << QStringList{"file '/t/a.jpg'", "duration 3600", "file '/t/a.jpg'"};
}

void TestConcatList::carousel_list()
{
    QFETCH(QStringList, frames);
    QFETCH(double, seconds);
    QFETCH(QStringList, lines);
    const QString list =
        MediaProcessor::generate_carousel_concat_file(frames, seconds, dir->path());
    // The list always has the fixed name concat_carousel.txt inside the given directory.
    QCOMPARE(list, dir->filePath("concat_carousel.txt"));
    QCOMPARE(lines_of(list), lines);
}

void TestConcatList::file_line_escaping_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("line");
    QTest::newRow("windows path") << "C:\\Users\\ana\\Temp\\frame_0000.jpg"
                                  << "file 'C:/Users/ana/Temp/frame_0000.jpg'";
    // A quote closes the quoted text, is written escaped, and reopens it: O'Neil becomes
    // O'\''Neil.
    QTest::newRow("single quote") << "/home/O'Neil/frame.jpg"
                                  << "file '/home/O'\\''Neil/frame.jpg'";
    // Traced: the opening quote, then '\'' for the first quote, then a, then '\'' again, then the
    // closing quote.
    QTest::newRow("quotes at both ends") << "'a'"
                                         << "file ''\\''a'\\'''";
    QTest::newRow("blanks and letters kept") << "/tmp/mi ñandú/f.ts"
                                             << "file '/tmp/mi ñandú/f.ts'";
}

void TestConcatList::file_line_escaping()
{
    QFETCH(QString, path);
    QFETCH(QString, line);
    QCOMPARE(concat_file_line(path), line);
}

void TestConcatList::line_break_in_a_path_is_refused()
{
    // CR is refused as well as LF, in both kinds of list, with an `EngineError`.
    for (const QString path : {"/tmp/a\nb.jpg", "/tmp/a\rb.jpg"}) {
        QVERIFY_EXCEPTION_THROWN(
            MediaProcessor::generate_carousel_concat_file({"/tmp/ok.jpg", path}, 5, dir->path()),
            EngineError);
        QVERIFY_EXCEPTION_THROWN(
            MediaProcessor::write_segment_list(dir->filePath("concat.txt"), {path}), EngineError);
    }
    // The `ValidationError` handler comes first, so an error of that kind fails the test even
    // though the `EngineError` handler would also catch it.
    try {
        concat_file_line("/tmp/a\nb.jpg");
    } catch (const ValidationError &) {
        QFAIL("a list failure is no validation error");
    } catch (const EngineError &e) {
        QVERIFY2(e.message().contains("salto de línea"), qPrintable(e.message()));
    }
    // The bad path comes second, yet no list file is left behind.
    QVERIFY(!QFile::exists(dir->filePath("concat_carousel.txt")));
}

void TestConcatList::second_list_replaces_the_first()
{
    MediaProcessor::generate_carousel_concat_file({"/t/a.jpg", "/t/b.jpg"}, 5, dir->path());
    const QString list =
        MediaProcessor::generate_carousel_concat_file({"/t/c.jpg"}, 7, dir->path());
    QCOMPARE(lines_of(list), (QStringList{"file '/t/c.jpg'", "duration 7", "file '/t/c.jpg'"}));
    // Exactly one file in the directory shows that the second call overwrote the list and left no
    // other file.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"concat_carousel.txt"});
}

void TestConcatList::list_without_directory_is_new_and_private()
{
    // Without a directory, each call makes a distinct file in QDir::tempPath(), and the seconds
    // default to 5.
    const QString first = MediaProcessor::generate_carousel_concat_file({"/t/a.jpg"});
    const QString second = MediaProcessor::generate_carousel_concat_file({"/t/a.jpg"});
    // The guard removes both files even when a check below ends the test early.
    const auto remove = qScopeGuard([&] {
        QFile::remove(first);
        QFile::remove(second);
    });
    QVERIFY(first != second);
    for (const QString &list : {first, second}) {
        const QFileInfo info(list);
        QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(list.endsWith(".txt"));
        QVERIFY(info.exists());  // the caller removes it
        // No group or other permission bit may be set.
        QCOMPARE(info.permissions()
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther
                        | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
        QCOMPARE(lines_of(list), (QStringList{"file '/t/a.jpg'", "duration 5", "file '/t/a.jpg'"}));
    }
}

void TestConcatList::segment_list_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QList<double>>("lengths");
    QTest::addColumn<QStringList>("lines");
    const QStringList two{"/w/segment_0000.ts", "C:\\w\\segment_0001.ts"};
    QTest::newRow("no lengths: file lines only")
        << two << QList<double>()
        << QStringList{"file '/w/segment_0000.ts'", "file 'C:/w/segment_0001.ts'"};
    QTest::newRow("a length for each segment")
        << two << QList<double>{2.5, 5}
        << QStringList{"file '/w/segment_0000.ts'", "duration 2.5", "file 'C:/w/segment_0001.ts'",
                       "duration 5"};
    // 76 frames at 30 fps are 2.5333... s; the encoder reads whole microseconds and adds
    // them up, so the durations follow the rounded running totals 2533333, 5066667 and
    // 7600000 us instead of losing a third of a microsecond per segment.
    QTest::newRow("frame lengths keep their running total")
        << QStringList{"/w/a.ts", "/w/b.ts", "/w/c.ts"}
        << QList<double>{76.0 / 30, 76.0 / 30, 76.0 / 30}
        << QStringList{"file '/w/a.ts'",    "duration 2.533333", "file '/w/b.ts'",
                       "duration 2.533334", "file '/w/c.ts'",    "duration 2.533333"};
    // One length for two segments drops every duration, not just the missing one.
    QTest::newRow("a length missing: file lines only")
        << two << QList<double>{2.5}
        << QStringList{"file '/w/segment_0000.ts'", "file 'C:/w/segment_0001.ts'"};
}

void TestConcatList::segment_list()
{
    QFETCH(QStringList, segments);
    QFETCH(QList<double>, lengths);
    QFETCH(QStringList, lines);
    const QString list = dir->filePath("concat.txt");
    MediaProcessor::write_segment_list(list, segments, lengths);
    QCOMPARE(lines_of(list), lines);
}

void TestConcatList::encoder_reads_back_quoted_non_ascii_paths()
{
    // A user profile or TMPDIR may hold quotes, blanks and non-ASCII letters.
    const QString odd = dir->filePath("O'Neil ñandú");
    // The directory name itself holds a quote, a blank and non-ASCII letters, so every path in
    // both lists needs escaping.
    QVERIFY(QDir().mkpath(odd));

    // Carousel list: two small frames of different colours, one second each.
    QImage red(160, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(160, 90, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(red.save(odd + "/it's red.jpg"));
    QVERIFY(blue.save(odd + "/blue 'x'.jpg"));
    const QString list = MediaProcessor::generate_carousel_concat_file(
        {odd + "/it's red.jpg", odd + "/blue 'x'.jpg"}, 1, odd);
    const QString slideshow = odd + "/carousel.ts";
    const QStringList carousel =
        MediaProcessor::get_carousel_command(list, QString(), slideshow, 2);
    QString err;
    QCOMPARE(testsupport::run(carousel.first(), carousel.mid(1), nullptr, &err), 0);
    // Both frames for their second.
    QCOMPARE(testsupport::packets(slideshow, "v").size(), 60);
    // The centre pixel half-way through each second shows both the order of the frames and that
    // each lasted its second.
    QVERIFY(testsupport::picture_at(slideshow, 0.5).pixelColor(80, 45).red() > 200);
    QVERIFY(testsupport::picture_at(slideshow, 1.5).pixelColor(80, 45).blue() > 200);

    // Segment list: two segments joined by stream copy.
    QStringList segments;
    for (const QString name : {"segment_0000.ts", "l'été 1.ts"}) {
        segments << odd + "/" + name;
        // Each segment is one second of the test pattern at 30 fps, so the stream-copy join should
        // hold 60 packets.
        QCOMPARE(testsupport::run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                             "testsrc2=size=160x90:rate=30:duration=1", "-c:v",
                                             "libx264", "-f", "mpegts", segments.last()}),
                 0);
    }
    MediaProcessor::write_segment_list(odd + "/concat.txt", segments);
    const QStringList join =
        MediaProcessor::get_join_command(carousel.first(), odd + "/concat.txt", odd + "/joined.ts");
    QCOMPARE(testsupport::run(join.first(), join.mid(1), nullptr, &err), 0);
    QCOMPARE(testsupport::packets(odd + "/joined.ts", "v").size(), 60);
}

QTEST_MAIN(TestConcatList)
#include "test_concat_list.moc"
