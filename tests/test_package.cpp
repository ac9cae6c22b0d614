// The Debian package made by CPack from this build: its name, its contents, its
// dependencies, valid desktop files, and programs that run from an unpacked copy far
// from the build tree.
#include "app_core/app_info.h"
#include "support/test_media.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::run;

namespace {

QString bin_dir()
{
    return qEnvironmentVariable("VASKEL_TEST_BIN_DIR");
}

}  // namespace

class TestPackage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir work_;
    QString deb_;
    QString unpacked_;
    QStringList contents_;  // paths as dpkg-deb -c lists them, without the leading "."

private slots:
    void initTestCase()
    {
#ifndef Q_OS_LINUX
        QSKIP("the Debian package is made on Linux only");
#endif
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP("dpkg-deb is not installed: this system cannot make or read Debian packages");
        QVERIFY(work_.isValid());

        // The package goes to a directory of its own, not into the build tree.
        const QString out = work_.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QString log;
        const int status =
            run(QStringLiteral(VASKEL_CPACK_COMMAND),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 bin_dir() + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out},
                &log, &log, 300000);
        QVERIFY2(status == 0, qPrintable(log));

        QString arch;
        QCOMPARE(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &arch), 0);
        deb_ = QDir(out).filePath(QStringLiteral("vaskelconverter_%1_%2.deb")
                                      .arg(vaskel::kCurrentVersion, arch.trimmed()));
        QVERIFY2(QFileInfo(deb_).isFile(), qPrintable(QDir(out).entryList().join(' ')));

        QString listing;
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb_}, &listing), 0);
        for (const QString &line : listing.split('\n', Qt::SkipEmptyParts)) {
            QString path = line.section(' ', -1);
            contents_ << path.mid(1);  // "./usr/bin/x" -> "/usr/bin/x"
        }

        unpacked_ = work_.filePath(QStringLiteral("root"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, unpacked_}), 0);
    }

    void installs_to_the_standard_places()
    {
        QStringList expected{
            "/usr/bin/vaskelconverter",
            "/usr/bin/vaskelconverter-cli",
            "/usr/share/vaskelconverter/icon.png",
            "/usr/share/applications/" + vaskel::kAppId + ".desktop",
            "/usr/share/metainfo/" + vaskel::kAppId + ".metainfo.xml",
            "/usr/share/icons/hicolor/scalable/apps/" + vaskel::kAppId + ".svg",
            "/usr/share/man/man1/vaskelconverter-cli.1.gz",
        };
        for (int size : {48, 64, 128, 256})
            expected << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png")
                            .arg(size)
                            .arg(vaskel::kAppId);
        for (const QString &path : expected)
            QVERIFY2(contents_.contains(path), qPrintable(path + " is not in the package"));

        // Everything lives under /usr; nothing from the build machine's prefix or tree.
        for (const QString &path : contents_)
            QVERIFY2(path == "/" || path.startsWith("/usr/") && !path.startsWith("/usr/local"),
                     qPrintable(path));

        for (const QString &program : {"/usr/bin/vaskelconverter", "/usr/bin/vaskelconverter-cli"})
            QVERIFY(QFileInfo(unpacked_ + program).isExecutable());
    }

    void theme_icons_have_their_sizes()
    {
        for (int size : {48, 64, 128, 256}) {
            const QImage image(unpacked_
                               + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png")
                                     .arg(size)
                                     .arg(vaskel::kAppId));
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn, not blank: the play mark in the middle, nothing in the corners.
            QCOMPARE(image.pixelColor(size / 2, size / 2), QColor(QStringLiteral("#463a86")));
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        }
    }

    void depends_on_what_runs_beside_the_programs()
    {
        QString depends;
        QCOMPARE(run(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("-f"), deb_, QStringLiteral("Depends")}, &depends),
                 0);
        // ffmpeg and the Spanish Qt texts by name; the Qt libraries found by dpkg-shlibdeps.
        for (const char *package :
             {"ffmpeg", "qttranslations5-l10n", "fonts-materialdesignicons-webfont",
              "libqt5widgets5", "libqt5network5"})
            QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(depends));
    }

    void desktop_files_validate()
    {
        const QString desktop =
            unpacked_ + "/usr/share/applications/" + vaskel::kAppId + ".desktop";
        QString out;
        QCOMPARE(run(QStringLiteral("desktop-file-validate"), {desktop}, &out, &out), 0);
        QVERIFY2(out.trimmed().isEmpty(), qPrintable(out));

        // The metainfo, alone and together with the desktop entry and icons it names.
        const QString metainfo =
            unpacked_ + "/usr/share/metainfo/" + vaskel::kAppId + ".metainfo.xml";
        QVERIFY2(run(QStringLiteral("appstreamcli"),
                     {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, &out, &out)
                     == 0,
                 qPrintable(out));
        QVERIFY2(run(QStringLiteral("appstreamcli"),
                     {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), unpacked_}, &out,
                     &out)
                     == 0,
                 qPrintable(out));
    }

    void manual_page_is_the_configured_one()
    {
        QString page;
        QCOMPARE(
            run(QStringLiteral("gzip"),
                {QStringLiteral("-dc"), unpacked_ + "/usr/share/man/man1/vaskelconverter-cli.1.gz"},
                &page),
            0);
        QVERIFY2(page.contains(QStringLiteral(".TH VASKELCONVERTER-CLI 1 "))
                     && page.contains(
                         QStringLiteral("\"VaskelConverter %1\"").arg(vaskel::kCurrentVersion)),
                 qPrintable(page.left(400)));
        QVERIFY(!page.contains(QLatin1Char('@')));  // every placeholder was filled
    }

    void packaged_cli_runs_outside_the_build_tree()
    {
        // A fresh directory as the working directory, away from the build tree and its
        // icon.png, with only the unpacked program to run.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        QVERIFY(!elsewhere.path().startsWith(bin_dir()));
        QProcess cli;
        cli.setWorkingDirectory(elsewhere.path());
        cli.start(unpacked_ + QStringLiteral("/usr/bin/vaskelconverter-cli"),
                  {QStringLiteral("--version")});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
                 QStringLiteral("VaskelConverter %1\n").arg(vaskel::kCurrentVersion));

        // Nothing points the programs back at the build tree.
        for (const char *program : {"/usr/bin/vaskelconverter", "/usr/bin/vaskelconverter-cli"}) {
            QString dynamic;
            QCOMPARE(run(QStringLiteral("readelf"), {QStringLiteral("-d"), unpacked_ + program},
                         &dynamic),
                     0);
            QVERIFY2(!dynamic.contains(QLatin1String("RPATH"))
                         && !dynamic.contains(QLatin1String("RUNPATH")),
                     qPrintable(dynamic));
        }
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
