/*
 * Qt Test cases for `extension_of` and `MediaProcessor::validate_file`, covering how an extension
 * is taken from a path and when a path is accepted or rejected. `init` makes a fresh temporary
 * directory current for each test function and `cleanup` restores the previous one, so relative
 * arguments resolve inside it. The table-driven cases create files as sparse files of exact sizes,
 * so limits in the gigabyte range cost no disk space. A rejection arrives as a `ValidationError`,
 * and its message is compared word for word with the expected text.
 */
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QtTest>

using namespace vaskel;

namespace {

// Expected renderings of the allowed lists inside error messages; the order and quoting must match
// how `validate_file` prints `VIDEO_EXTENSIONS`, `AUDIO_EXTENSIONS` and `IMAGE_EXTENSIONS`.
const QString video_list = "['.mp4', '.avi', '.mkv', '.mov', '.ts', '.wmv', '.flv']";
const QString audio_list = "['.mp3', '.wav', '.aac', '.ogg', '.m4a']";
const QString image_list = "['.png', '.jpg', '.jpeg', '.bmp']";

// A file of `size` bytes that takes no disk space.
void make_sparse(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

}  // namespace

class TestValidation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void extension_of_data();
    void extension_of();
    void validate_data();
    void validate();
    void empty_path_is_no_file();
    void path_is_absolute_and_normalised_without_resolving_links();

private:
    // Held by pointer so that each `init` gets a new directory and `cleanup` can destroy it, which
    // removes the directory.
    std::unique_ptr<QTemporaryDir> dir;
    QString previous_cwd;
};

void TestValidation::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    previous_cwd = QDir::currentPath();
    // Relative paths in the cases are relative to the test directory.
    QVERIFY(QDir::setCurrent(dir->path()));
}

void TestValidation::cleanup()
{
    // The old working directory is restored before the temporary directory is destroyed, so the
    // process is never left inside a removed directory.
    QDir::setCurrent(previous_cwd);
    dir.reset();
}

void TestValidation::extension_of_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    QTest::newRow("plain") << "/a/clip.mp4"
                           << ".mp4";
    QTest::newRow("upper case") << "/a/CLIP.MP4"
                                << ".mp4";
    // Only the text after the last dot counts, and it is lower-cased.
    QTest::newRow("last dot counts") << "/a/archive.tar.GZ"
                                     << ".gz";
    // Only the final path component is searched for a dot.
    QTest::newRow("dot in a directory only") << "/a.b/clip"
                                             << "";
    QTest::newRow("leading dot only") << "/a/.hidden"
                                      << "";
    QTest::newRow("leading dots only") << "/a/..."
                                       << "";
    // Leading dots are skipped, and the last dot after them still marks the extension.
    QTest::newRow("leading dots then one") << "/a/..x.png"
                                           << ".png";
    // A trailing dot yields the dot alone, not an empty string.
    QTest::newRow("trailing dot") << "/a/clip."
                                  << ".";
    QTest::newRow("bare name") << "clip.mov"
                               << ".mov";
}

void TestValidation::extension_of()
{
    QFETCH(QString, path);
    QFETCH(QString, ext);
    QCOMPARE(vaskel::extension_of(path), ext);
}

void TestValidation::validate_data()
{
    QTest::addColumn<QString>("name");      // created in the test directory unless empty
    QTest::addColumn<qint64>("size");       // -1: create a directory; -2: create nothing
    QTest::addColumn<QString>("argument");  // path passed to validate_file
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("error");  // empty: accepted

    const qint64 mib = 1048576;
    const qint64 gib = 1073741824;

    // Nothing is created and `name` is empty; the message repeats the argument exactly as given,
    // without normalising it.
    QTest::newRow("missing file, path as given")
        << "" << qint64(-2) << "sub/../nada.mp4" << VIDEO_EXTENSIONS
        << "Archivo inválido o inexistente: sub/../nada.mp4";
    QTest::newRow("directory") << "carpeta.mp4" << qint64(-1) << "carpeta.mp4" << VIDEO_EXTENSIONS
                               << "Archivo inválido o inexistente: carpeta.mp4";
    QTest::newRow("upper-case video passes")
        << "CLIP.MP4" << qint64(10) << "CLIP.MP4" << VIDEO_EXTENSIONS << "";
    QTest::newRow("audio refused as video")
        << "song.mp3" << qint64(10) << "song.mp3" << VIDEO_EXTENSIONS
        << "Extensión no permitida: .mp3. Permitidas: " + video_list;
    // With no extension the message shows an empty extension right before the period.
    QTest::newRow("no extension") << "clip" << qint64(10) << "clip" << VIDEO_EXTENSIONS
                                  << "Extensión no permitida: . Permitidas: " + video_list;
    QTest::newRow("hidden name has no extension")
        << ".wav" << qint64(10) << ".wav" << AUDIO_EXTENSIONS
        << "Extensión no permitida: . Permitidas: " + audio_list;
    QTest::newRow("extension shown lower-cased")
        << "photo.GIF" << qint64(10) << "photo.GIF" << IMAGE_EXTENSIONS
        << "Extensión no permitida: .gif. Permitidas: " + image_list;
    // The limit is inclusive: 100 × 1048576 = 104857600 bytes is accepted.
    QTest::newRow("image at its limit")
        << "photo.png" << 100 * mib << "photo.png" << IMAGE_EXTENSIONS << "";
    // 104857601 bytes is reported as 100.0MB, because the size is shown to one decimal place.
    QTest::newRow("image one byte over")
        << "photo.png" << 100 * mib + 1 << "photo.png" << IMAGE_EXTENSIONS
        << "Archivo de imagen excede el límite de seguridad (100MB): 100.0MB";
    // An empty allowed list skips the extension check, but the image limit still applies when the
    // extension matches in any letter case.
    QTest::newRow("upper-case image limit without a list")
        << "photo.JPG" << 150 * mib << "photo.JPG" << QStringList()
        << "Archivo de imagen excede el límite de seguridad (100MB): 150.0MB";
    QTest::newRow("same size, other extension passes")
        << "data.bin" << 150 * mib << "data.bin" << QStringList() << "";
    // 123.456 × 1048576 is truncated to 129452998 bytes, which is 123.4559… MiB and is shown as
    // 123.5MB.
    QTest::newRow("size rounded to one decimal")
        << "photo.bmp" << qint64(123.456 * mib) << "photo.bmp" << IMAGE_EXTENSIONS
        << "Archivo de imagen excede el límite de seguridad (100MB): 123.5MB";
    QTest::newRow("video at its limit")
        << "movie.mkv" << 30 * gib << "movie.mkv" << VIDEO_EXTENSIONS << "";
    QTest::newRow("video one byte over")
        << "movie.mkv" << 30 * gib + 1 << "movie.mkv" << VIDEO_EXTENSIONS
        << "Archivo de video/audio excede el límite de seguridad (30GB): 30.0GB";
    // 31.5 GiB is 33822867456 bytes; a name with no extension falls under the video/audio limit.
    QTest::newRow("file without extension uses the video limit")
        << "raw" << 31 * gib + gib / 2 << "raw" << QStringList()
        << "Archivo de video/audio excede el límite de seguridad (30GB): 31.5GB";
}

void TestValidation::validate()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, argument);
    QFETCH(QStringList, allowed);
    QFETCH(QString, error);

    // Size -2 creates nothing, so only the argument's own path is tested.
    if (size == -1)
        QVERIFY(QDir(dir->path()).mkdir(name));
    else if (size >= 0)
        make_sparse(dir->filePath(name), size);

    try {
        const QString result = MediaProcessor::validate_file(argument, allowed);
        QVERIFY2(error.isEmpty(), qPrintable("accepted, expected: " + error));
        // On acceptance the result must be the absolute path of the created entry, which also
        // requires the error column to be empty.
        QCOMPARE(result, dir->filePath(name));
    } catch (const ValidationError &e) {
        // If an error was expected but none is thrown, the check above fails; if an error is
        // thrown but none was expected, this comparison against an empty string fails.
        QCOMPARE(e.message(), error);
    }
}

void TestValidation::empty_path_is_no_file()
{
    // An empty path yields a null string instead of throwing, both with a list and with the
    // default list.
    QVERIFY(MediaProcessor::validate_file(QString(), VIDEO_EXTENSIONS).isNull());
    QVERIFY(MediaProcessor::validate_file(QString()).isNull());
}

void TestValidation::path_is_absolute_and_normalised_without_resolving_links()
{
    make_sparse(dir->filePath("real.mp4"), 10);
    QVERIFY(QDir(dir->path()).mkpath("a/b"));
    QVERIFY(QFile::link(dir->filePath("real.mp4"), dir->filePath("link.mp4")));

    // `.`, `..` and the doubled slash are removed lexically; `a/b` exists so that each step names
    // a real directory.
    QCOMPARE(MediaProcessor::validate_file("a/./b/..//../real.mp4", VIDEO_EXTENSIONS),
             dir->filePath("real.mp4"));
    // The link's own path is returned, not the path of its target.
    QCOMPARE(MediaProcessor::validate_file(dir->filePath("a/../link.mp4"), VIDEO_EXTENSIONS),
             dir->filePath("link.mp4"));

    // A link is followed to decide what it names: a dangling one or one to a
    // directory is no file.
    QVERIFY(QFile::link(dir->filePath("gone.mp4"), dir->filePath("dangling.mp4")));
    QVERIFY(QFile::link(dir->filePath("a"), dir->filePath("folder.mp4")));
    // The relative names resolve against the test directory, and the message repeats them
    // unchanged.
    for (const QString name : {"dangling.mp4", "folder.mp4"}) {
        try {
            MediaProcessor::validate_file(name);
            QFAIL(qPrintable(name + " accepted"));
        } catch (const ValidationError &e) {
            QCOMPARE(e.message(), "Archivo inválido o inexistente: " + name);
        }
    }
}

QTEST_GUILESS_MAIN(TestValidation)
#include "test_validation.moc"
