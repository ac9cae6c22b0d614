/*
 * Checks MediaProcessor::prepare_images_for_carousel, which turns a list of picture files into
 * 1920x1080 JPEG frames named after each entry's position. Each picture is scaled to fit with its
 * aspect kept, centred on black, turned upright by its EXIF orientation, and shown on black where
 * it is transparent. Undecodable and empty entries are skipped. An oversized stored size or a
 * refused extension throws ValidationError and ends the call, while a failed write throws
 * EngineError. Each test gets a fresh directory from init.
 */
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtTest>

using namespace vaskel;

namespace {

// Pictures are checked on real pixels of the written JPEG frame, a few pixels away
// from every edge, where compression leaves bright and black unmistakable.
int luma(const QImage &image, int x, int y)
{
    // qGray gives a weighted grey level from 0 to 255, so white is near 255 and the black bars are
    // near 0.
    return qGray(image.pixel(x, y));
}

void save(const QImage &image, const QString &path)
{
    // The failure message names the path that could not be written.
    QVERIFY2(image.save(path), qPrintable(path));
}

QImage solid(int w, int h, const QColor &color)
{
    // RGB32 has no alpha channel, so the fill colour is fully opaque.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A JPEG carrying an EXIF orientation tag, as cameras and phones write them.
QByteArray jpeg_with_orientation(const QImage &stored, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Quality 95 keeps the solid colours close to their values once decoded.
    stored.save(&buffer, "JPEG", 95);

    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);           // big-endian, IFD at 8
    tiff += QByteArray("\0\x01", 2);                    // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);  // Orientation, SHORT, 1
    // A SHORT value is left-justified in the 4-byte value field, big-endian, and padded with two
    // zero bytes. Orientation 6 becomes 00 06 00 00.
    tiff += char(orientation >> 8) + QByteArray(1, char(orientation & 0xff)) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');  // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The APP1 length counts its own two bytes and the payload, but not the marker. The TIFF part
    // has 8+2+8+4+4 = 26 bytes, the payload 32, and the length 34.
    const int length = payload.size() + 2;
    QByteArray app1("\xff\xe1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);  // right after the start-of-image marker
}

}  // namespace

class TestImageStandardizer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fit_and_placement_data();
    void fit_and_placement();
    void exif_orientation_is_applied_data();
    void exif_orientation_is_applied();
    void transparency_shows_black();
    void undecodable_and_empty_entries_leave_numbering_gaps();
    void size_limit_on_stored_size_data();
    void size_limit_on_stored_size();
    void refused_file_ends_the_call();
    void unwritable_frame_is_an_error();

private:
    // Held by pointer so each init replaces it, which removes the previous test's directory.
    std::unique_ptr<QTemporaryDir> dir;
    QString frames_dir;
};

void TestImageStandardizer::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    frames_dir = dir->filePath("frames");
    QVERIFY(QDir().mkpath(frames_dir));
}

void TestImageStandardizer::fit_and_placement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("placed");

    // A square 1000 is scaled to a height of 1080, and its 1080 width is centred at (1920-1080)/2
    // = 420. A 4:3 4000x3000 becomes 1440x1080 at 240. The wide 3000x1000 becomes 1920x640 at y
    // 220.
    QTest::newRow("square") << "a.png" << QSize(1000, 1000) << QRect(420, 0, 1080, 1080);
    QTest::newRow("4:3 photo") << "b.png" << QSize(4000, 3000) << QRect(240, 0, 1440, 1080);
    QTest::newRow("wide") << "c.bmp" << QSize(3000, 1000) << QRect(0, 220, 1920, 640);
    QTest::newRow("small is enlarged") << "d.png" << QSize(640, 480) << QRect(240, 0, 1440, 1080);
    // The width 1921*1080/1081 ≈ 1919.2 becomes 1919. The single spare column goes on the right,
    // so x stays 0.
    QTest::newRow("odd remainder right") << "e.png" << QSize(1921, 1081) << QRect(0, 0, 1919, 1080);
    QTest::newRow("frame size unchanged")
        << "f.png" << QSize(1920, 1080) << QRect(0, 0, 1920, 1080);
    // The height 10*1920/16384 ≈ 1.17 becomes one row, placed at (1080-1)/2 = 539.
    QTest::newRow("very wide keeps one row")
        << "g.png" << QSize(16384, 10) << QRect(0, 539, 1920, 1);
    // JPEGs are decoded at a reduced scale; the geometry must not change.
    QTest::newRow("jpeg 4:3 photo") << "h.jpg" << QSize(4000, 3000) << QRect(240, 0, 1440, 1080);
    // The width 4001*1080/2999 ≈ 1440.8 becomes 1441, so sizes are rounded, not cut down. The x is
    // (1920-1441)/2 = 239. The upper-case extension is also accepted.
    QTest::newRow("jpeg odd size") << "i.JPEG" << QSize(4001, 2999) << QRect(239, 0, 1441, 1080);
    QTest::newRow("jpeg exactly half") << "j.jpg" << QSize(3840, 2160) << QRect(0, 0, 1920, 1080);
    // The width 1200*1080/4000 = 324 sits at (1920-324)/2 = 798.
    QTest::newRow("jpeg tall") << "k.jpg" << QSize(1200, 4000) << QRect(798, 0, 324, 1080);
}

void TestImageStandardizer::fit_and_placement()
{
    QFETCH(QString, name);
    QFETCH(QSize, picture);
    QFETCH(QRect, placed);

    save(solid(picture.width(), picture.height(), Qt::white), dir->filePath(name));
    const QStringList frames =
        MediaProcessor::prepare_images_for_carousel({dir->filePath(name)}, frames_dir);
    // The frame's name comes from its position in the input list.
    QCOMPARE(frames, QStringList{frames_dir + "/frame_0000.jpg"});

    QImageReader reader(frames.first());
    // The frame is JPEG whatever the input format, including PNG and BMP.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage frame = reader.read();
    QCOMPARE(frame.size(), QSize(1920, 1080));

    const int mid_y = placed.center().y();
    const int mid_x = placed.center().x();
    if (placed.height() > 4) {
        // The points are two pixels inside opposite corners of the placed picture, where it must
        // be white.
        QVERIFY(luma(frame, placed.left() + 2, placed.top() + 2) > 220);
        QVERIFY(luma(frame, placed.right() - 2, placed.bottom() - 2) > 220);
    } else {
        QVERIFY(luma(frame, mid_x, mid_y) > 100);  // a single row: blurred, yet plainly there
    }
    // Bars beyond every edge that has room for one.
    if (placed.left() >= 3)
        QVERIFY(luma(frame, placed.left() - 3, mid_y) < 30);
    // QRect::right() is the last column inside the rectangle, so right()+3 stays within the frame
    // up to 1916. For the square, right() is 1499 and the bar is sampled at 1502.
    if (placed.right() <= 1916)
        QVERIFY(luma(frame, placed.right() + 3, mid_y) < 30);
    if (placed.top() >= 3)
        QVERIFY(luma(frame, mid_x, placed.top() - 3) < 30);
    if (placed.bottom() <= 1076)
        QVERIFY(luma(frame, mid_x, placed.bottom() + 3) < 30);
    // The 1919-wide picture starts at x 0, so column 0 is white and column 1919 must be dark.
    if (placed.width() == 1919)  // the one spare column lies on the right
        QVERIFY(luma(frame, 1919, mid_y) < luma(frame, 0, mid_y) - 100);
}

void TestImageStandardizer::exif_orientation_is_applied_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::newRow("small") << QSize(400, 200);
    // A large stored size checks that orientation is still applied when the JPEG is decoded at
    // reduced scale.
    QTest::newRow("camera size, reduced decode") << QSize(4000, 2000);
}

void TestImageStandardizer::exif_orientation_is_applied()
{
    QFETCH(QSize, stored);
    // Stored sideways: the left half blue, the right half red. Orientation 6 means
    // "turn 90 degrees clockwise to view", so upright it is a portrait with blue on
    // top and red below.
    QImage picture = solid(stored.width(), stored.height(), Qt::red);
    QPainter(&picture).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::blue);
    QFile file(dir->filePath("portrait.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg_with_orientation(picture, 6));
    file.close();

    const QStringList frames =
        MediaProcessor::prepare_images_for_carousel({file.fileName()}, frames_dir);
    QCOMPARE(frames.size(), 1);
    const QImage frame(frames.first());

    // Upright 1:2 picture -> 540 x 1080 at x 690.
    QVERIFY(luma(frame, 687, 540) < 30);
    // The bar samples sit three pixels beyond each edge of 690..1229.
    QVERIFY(luma(frame, 1232, 540) < 30);
    // Down the centre column, the top must be blue and the bottom red, which holds only if the
    // picture was turned clockwise.
    const QColor top = frame.pixelColor(960, 100);
    const QColor bottom = frame.pixelColor(960, 980);
    QVERIFY2(top.blue() > 200 && top.red() < 60, qPrintable(top.name()));
    QVERIFY2(bottom.red() > 200 && bottom.blue() < 60, qPrintable(bottom.name()));
}

void TestImageStandardizer::transparency_shows_black()
{
    QImage picture(1920, 1080, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The left half stays fully transparent and must come out black, not white.
    QPainter(&picture).fillRect(960, 0, 960, 1080, Qt::green);
    save(picture, dir->filePath("half.png"));

    const QStringList frames =
        MediaProcessor::prepare_images_for_carousel({dir->filePath("half.png")}, frames_dir);
    QCOMPARE(frames.size(), 1);
    const QImage frame(frames.first());
    QVERIFY(luma(frame, 400, 540) < 20);
    QVERIFY(frame.pixelColor(1400, 540).green() > 200);
}

void TestImageStandardizer::undecodable_and_empty_entries_leave_numbering_gaps()
{
    save(solid(64, 48, Qt::white), dir->filePath("one.png"));
    QFile broken(dir->filePath("broken.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    save(solid(48, 64, Qt::white), dir->filePath("three.bmp"));

    const QStringList frames = MediaProcessor::prepare_images_for_carousel(
        {dir->filePath("one.png"), dir->filePath("broken.jpg"), QString(),
         dir->filePath("three.bmp")},
        frames_dir);
    // The list index 1 is undecodable and index 2 is empty, so neither gets a frame. Index 3 keeps
    // its own number, 0003. The broken file has an accepted extension, so it is skipped rather
    // than refused.
    QCOMPARE(frames, (QStringList{frames_dir + "/frame_0000.jpg", frames_dir + "/frame_0003.jpg"}));
    QCOMPARE(QDir(frames_dir).entryList(QDir::Files),
             (QStringList{"frame_0000.jpg", "frame_0003.jpg"}));
    // A list with only undecodable entries gives an empty result rather than an error.
    QVERIFY(MediaProcessor::prepare_images_for_carousel({dir->filePath("broken.jpg")}, frames_dir)
                .isEmpty());
}

void TestImageStandardizer::size_limit_on_stored_size_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<quint16>("orientation");  // 0: a PNG without any
    QTest::addColumn<QString>("error");
    // 16384 in either dimension is accepted, and 16385 is refused. The message gives the size as
    // width x height.
    QTest::newRow("limit passes") << QSize(16384, 10) << quint16(0) << "";
    QTest::newRow("wide refused") << QSize(
        16385,
        10) << quint16(0) << "Dimensiones de imagen demasiado grandes para procesar: 16385x10";
    QTest::newRow("tall refused") << QSize(
        8, 16385) << quint16(0) << "Dimensiones de imagen demasiado grandes para procesar: 8x16385";
    // The stored size is tested, not the upright one.
    QTest::newRow("turned photo, stored size")
        << QSize(16385, 8) << quint16(6)
        << "Dimensiones de imagen demasiado grandes para procesar: 16385x8";
}

void TestImageStandardizer::size_limit_on_stored_size()
{
    QFETCH(QSize, stored);
    QFETCH(quint16, orientation);
    QFETCH(QString, error);

    const QImage picture = solid(stored.width(), stored.height(), Qt::gray);
    QString path;
    if (orientation == 0) {
        path = dir->filePath("big.png");
        save(picture, path);
    } else {
        path = dir->filePath("big.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes at the end of this block, so the JPEG is complete on disk before it is
        // read.
        file.write(jpeg_with_orientation(picture, orientation));
    }
    try {
        // On acceptance the row must expect no error. On refusal the message must match exactly.
        const QStringList frames = MediaProcessor::prepare_images_for_carousel({path}, frames_dir);
        QVERIFY2(error.isEmpty(), "accepted");
        QCOMPARE(frames.size(), 1);
    } catch (const ValidationError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestImageStandardizer::refused_file_ends_the_call()
{
    save(solid(64, 48, Qt::white), dir->filePath("one.png"));
    save(solid(64, 48, Qt::white), dir->filePath("two.png"));
    QFile gif(dir->filePath("anim.gif"));
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.close();
    try {
        // The empty GIF is refused by its extension before any decoding. The call ends there, so
        // two.png is never reached.
        MediaProcessor::prepare_images_for_carousel(
            {dir->filePath("one.png"), dir->filePath("anim.gif"), dir->filePath("two.png")},
            frames_dir);
        QFAIL("no error");
    } catch (const ValidationError &e) {
        QCOMPARE(e.message(),
                 "Extensión no permitida: .gif. Permitidas: ['.png', '.jpg', '.jpeg', '.bmp']");
    }
    // What was written before stays for the caller to remove; nothing after.
    QCOMPARE(QDir(frames_dir).entryList(QDir::Files), QStringList{"frame_0000.jpg"});
}

void TestImageStandardizer::unwritable_frame_is_an_error()
{
    save(solid(64, 48, Qt::white), dir->filePath("one.png"));
    // This directory is never created, so writing the first frame must fail.
    const QString gone = dir->filePath("removed");
    // A returned list would mean a frame was reported without being written. The ValidationError
    // handler comes first so that a validation failure is reported as such, even where the later
    // EngineError handler could also match it.
    try {
        MediaProcessor::prepare_images_for_carousel({dir->filePath("one.png")}, gone);
        QFAIL("a frame was listed that was never written");
    } catch (const ValidationError &) {
        QFAIL("a write failure is no validation error");
    } catch (const EngineError &e) {
        QVERIFY2(e.message().contains(gone + "/frame_0000.jpg"), qPrintable(e.message()));
    }
}

QTEST_MAIN(TestImageStandardizer)
#include "test_image_standardizer.moc"
