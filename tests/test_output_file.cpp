// The output file of a job: which names are refused before anything starts, and how
// the finished file reaches its name (never a broken one, never over a file that
// nobody agreed to replace).
#include "app_core/engine_error.h"
#include "app_core/jobs/output_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using vaskel::EngineError;
using vaskel::ExistingOutput;
using vaskel::OutputFile;

namespace {

// A failing QVERIFY here returns only from this helper; the calling test goes on and fails on its
// own checks.
void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    // "<missing>" marks a file that could not be opened, unlike any content the tests write.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns the EngineError message, or an empty string when check accepts the name.
QString check_error(const QString &output, const QStringList &inputs)
{
    try {
        OutputFile::check(output, inputs);
    } catch (const EngineError &error) {
        return error.message();
    }
    return QString();
}

// A directory in which nobody may create files. chmod does not stop root, whom
// sysfs still refuses.
QString unwritable_dir(const QString &inside)
{
    if (::geteuid() == 0)
        return QStringLiteral("/sys");
    const QString dir = QDir(inside).filePath("read-only");
    QDir().mkpath(dir);
    // Owner read and search only, no write, so creating files inside fails for a normal user.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    return dir;
}

}  // namespace

class TestOutputFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // The one input every check is given, holding "source"; the refused rows check it is never
    // touched.
    QString input_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        input_ = dir_.filePath("clip.mp4");
        write_file(input_, "source");
        // A symbolic link and, below, a hard link to the input, so the refused rows can reach it
        // under other names.
        QVERIFY(QFile::link(input_, dir_.filePath("link.mp4")));
        QCOMPARE(::link(QFile::encodeName(input_).constData(),
                        QFile::encodeName(dir_.filePath("hard.mp4")).constData()),
                 0);
        // Relative names in the rows are resolved inside dir_, so "clip.mp4" is the input and
        // "out.ts" lands in dir_.
        QVERIFY(QDir::setCurrent(dir_.path()));
    }

    void refused_names_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("problem");
        QTest::newRow("dash") << "-"
                              << "'-' no es un nombre de archivo válido";
        QTest::newRow("empty") << ""
                               << "falta el nombre del archivo de salida";
        QTest::newRow("missing directory")
            << dir_.filePath("nowhere/out.ts")
            << "la carpeta de salida no existe: " + dir_.filePath("nowhere");
        QTest::newRow("a directory") << dir_.path() << "es una carpeta, no un archivo";
        // The name is taken as a path: "tcp:" is its directory, relative to dir_, and it does not
        // exist.
        QTest::newRow("a network address is a path in a missing directory")
            << "tcp://127.0.0.1:9911"
            << "la carpeta de salida no existe: " + dir_.filePath("tcp:");
        QTest::newRow("the input itself") << input_ << "es también un archivo de entrada";
        QTest::newRow("the input, relative") << "clip.mp4"
                                             << "es también un archivo de entrada";
        QTest::newRow("the input, through a symbolic link")
            << dir_.filePath("link.mp4") << "es también un archivo de entrada";
        QTest::newRow("the input, through a hard link")
            << dir_.filePath("hard.mp4") << "es también un archivo de entrada";
        // "sub" does not exist, yet the row expects the name to be taken as the input, so the
        // check collapses "." and ".." in the name.
        QTest::newRow("the input, with dots") << dir_.path() + "/./sub/../clip.mp4"
                                              << "es también un archivo de entrada";
    }

    void refused_names()
    {
        QFETCH(QString, output);
        QFETCH(QString, problem);
        // "other.png" does not exist; the row's refusal comes from the output name, not from it.
        const QString message = check_error(output, {"other.png", input_});
        QVERIFY2(message.startsWith("Error: ") && message.contains(problem), qPrintable(message));
        QCOMPARE(read_file(input_), QByteArray("source"));
    }

    void accepted_names_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("absolute");
        QTest::newRow("new file, relative") << "out.ts" << dir_.filePath("out.ts");
        // The returned name is absolute, so it no longer begins with a dash.
        QTest::newRow("name that looks like an option") << "-y.ts" << dir_.filePath("-y.ts");
        QTest::newRow("name that looks like a protocol")
            << "tcp:9911.ts" << dir_.filePath("tcp:9911.ts");
    }

    void accepted_names()
    {
        QFETCH(QString, output);
        QFETCH(QString, absolute);
        // check returns the name as an absolute path, resolved against the current directory set
        // in initTestCase.
        QCOMPARE(OutputFile::check(output, {input_}), absolute);
    }

    // Creating the temporary file is where an unwritable directory shows for root.
    void unwritable_directory_is_refused_before_encoding()
    {
        const QString locked = unwritable_dir(dir_.path());
        QString message = check_error(QDir(locked).filePath("out.ts"), {});
        // For root the check can pass, so the refusal is then looked for when the temporary file
        // is created.
        if (message.isEmpty()) {
            OutputFile output(QDir(locked).filePath("out.ts"), ExistingOutput::Keep);
            try {
                output.create_temporary();
            } catch (const EngineError &error) {
                message = error.message();
            }
        }
        QVERIFY2(
            message.startsWith("Error: no se puede escribir en la carpeta de salida: " + locked),
            qPrintable(message));
    }

    void temporary_file_sits_beside_the_output()
    {
        OutputFile output(dir_.filePath("beside.ts"), ExistingOutput::Keep);
        output.create_temporary();
        const QFileInfo temporary(output.temporary_path());
        QCOMPARE(temporary.absolutePath(), dir_.path());
        QVERIFY(temporary.fileName().startsWith("beside.ts."));
        QVERIFY(temporary.fileName().endsWith(".part"));
        // The "file:" prefix makes ffmpeg read the temporary name as a local file whatever it
        // holds.
        QCOMPARE(output.encoder_target(), "file:" + output.temporary_path());
        // Discarding removes the temporary file and creates nothing at the output name.
        output.discard();
        QVERIFY(!temporary.exists());
        QVERIFY(!QFileInfo::exists(dir_.filePath("beside.ts")));
    }

    void commit_data()
    {
        QTest::addColumn<QByteArray>("before");   // at the name when the job starts; null: none
        QTest::addColumn<QByteArray>("appears");  // written there while the job runs; null: none
        QTest::addColumn<int>("existing");        // ExistingOutput
        QTest::addColumn<QByteArray>("written");  // what the encoder writes
        QTest::addColumn<QString>("problem");     // empty: success
        QTest::addColumn<QByteArray>("at_name");  // what the name holds afterwards

        // ExistingOutput is stored as an int so the column needs no metatype.
        const int keep = int(ExistingOutput::Keep);
        const int replace = int(ExistingOutput::Replace);
        QTest::newRow("new name") << QByteArray() << QByteArray() << keep << QByteArray("new")
                                  << QString() << QByteArray("new");
        QTest::newRow("replacing, agreed") << QByteArray("old") << QByteArray() << replace
                                           << QByteArray("new") << QString() << QByteArray("new");
        // A file written at the name during the job is kept even though Keep was chosen, and
        // commit fails naming the temporary file.
        QTest::newRow("appeared meanwhile, kept")
            << QByteArray() << QByteArray("IMPORTANT") << keep << QByteArray("new")
            << "apareció mientras se procesaba" << QByteArray("IMPORTANT");
        QTest::newRow("appeared meanwhile, agreed to replace")
            << QByteArray("old") << QByteArray("newer") << replace << QByteArray("new") << QString()
            << QByteArray("new");
        // The empty written value leaves the temporary file empty; the old file stays at the name
        // and the temporary file is removed.
        QTest::newRow("encoder wrote nothing")
            << QByteArray("old") << QByteArray() << replace << QByteArray()
            << "terminó sin escribir nada" << QByteArray("old");
    }

    void commit()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, appears);
        QFETCH(int, existing);
        QFETCH(QByteArray, written);
        QFETCH(QString, problem);
        QFETCH(QByteArray, at_name);

        // A directory for each row, so the file list below sees only this row's files.
        QTemporaryDir work;
        const QString name = work.filePath("out.ts");
        if (!before.isNull())
            write_file(name, before);
        QString message;
        QString temporary;
        {
            OutputFile output(name, ExistingOutput(existing));
            output.create_temporary();
            temporary = output.temporary_path();
            // write_file truncates, so the temporary file holds exactly the row's bytes.
            write_file(temporary, written);
            if (!appears.isNull())
                write_file(name, appears);
            try {
                output.commit();
            } catch (const EngineError &error) {
                message = error.message();
            }
        }
        QCOMPARE(read_file(name), at_name);
        if (problem.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            // On success only the output name remains: no temporary file is left beside it.
            QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList{"out.ts"});
        } else {
            QVERIFY2(message.startsWith("Error: ") && message.contains(problem),
                     qPrintable(message));
        }
        // Both files are kept when one appeared; otherwise no temporary file is left.
        if (!appears.isNull() && !problem.isEmpty()) {
            QVERIFY(message.contains(temporary));
            QCOMPARE(read_file(temporary), written);
        } else {
            QVERIFY(!QFileInfo::exists(temporary));
        }
    }

    // A symbolic link at the name is written through: the file it points to gets the
    // result and the link stays.
    void link_at_the_name_is_written_through()
    {
        QTemporaryDir work;
        const QString real = work.filePath("real.ts");
        const QString link = work.filePath("current.ts");
        write_file(real, "old");
        QVERIFY(QFile::link(real, link));
        // check is given the link itself, and commit replaces what it points to while the link
        // stays.
        OutputFile output(OutputFile::check(link, {}), ExistingOutput::Replace);
        output.create_temporary();
        write_file(output.temporary_path(), "new");
        output.commit();
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read_file(real), QByteArray("new"));
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_output_file.moc"
