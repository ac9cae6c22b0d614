// File names that are not valid UTF-8 go to and from the system unchanged once the
// round-trip encoding is in place: found by Qt's file functions, listed, and handed
// back as the same bytes.
#include "app_core/file_name_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

class TestFileNameEncoding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QTextCodec::codecForLocale()->mibEnum(), 106);  // the suite runs in UTF-8
        vaskel::use_round_trip_file_names();
    }

    void bytes_round_trip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid_utf8");
        QTest::newRow("plain") << QByteArray("clip.mp4") << true;
        QTest::newRow("accents and emoji")
            << QByteArray("ca\xc3\xb1\xc3\xb3n \xf0\x9f\x8e\xac.ts") << true;
        QTest::newRow("Latin-1 byte") << QByteArray("can\xf1on.mp4") << false;
        QTest::newRow("stray bytes") << QByteArray("a\xff\xfe\x80z") << false;
        QTest::newRow("cut sequence at the end") << QByteArray("a\xe2\x82") << false;
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xb2\x80z") << false;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xafz") << false;
    }

    void bytes_round_trip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid_utf8);
        const QString name = QFile::decodeName(bytes);
        QCOMPARE(QFile::encodeName(name), bytes);
        if (valid_utf8)
            QCOMPARE(name, QString::fromUtf8(bytes));
        else
            QVERIFY(!name.contains(QChar::ReplacementCharacter));
    }

    // Decoding in pieces, as a stream does, joins a sequence cut between two pieces.
    void stream_decoding_joins_pieces()
    {
        std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForLocale()->makeDecoder());
        QString text = decoder->toUnicode("a\xc3", 2);
        text += decoder->toUnicode("\xb1\xff", 2);
        QCOMPARE(text, QString("a") + QChar(0xf1) + QChar(0xdcff));
    }

    void files_with_such_names_are_found_and_listed()
    {
        QTemporaryDir dir;
        const QByteArray raw = QFile::encodeName(dir.path()) + "/v\xed" "deo\xff.mp4";
        QFile file(QFile::decodeName(raw));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
        file.close();

        QVERIFY(QFileInfo(QFile::decodeName(raw)).isFile());
        const QStringList listed = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(QFile::encodeName(QDir(dir.path()).filePath(listed.first())), raw);
    }
};

QTEST_GUILESS_MAIN(TestFileNameEncoding)
#include "test_file_name_encoding.moc"
