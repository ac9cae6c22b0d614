// Line splitting of a child's output as it arrives in pieces: every line ending,
// endings split across pieces, and over-long lines cut without holding them whole.
#include "app_core/encoder/line_splitter.h"

#include <QtTest>

using vaskel::LineSplitter;

namespace {

// Feeds the pieces in order and collects every line, then what is left at the end.
QList<QByteArray> split(const QList<QByteArray> &pieces, int cap)
{
    LineSplitter splitter(cap);
    QList<QByteArray> lines;
    for (const QByteArray &piece : pieces) {
        splitter.append(piece.constData(), piece.size());
        while (std::optional<QByteArray> line = splitter.next_line())
            lines << *line;
    }
    if (std::optional<QByteArray> rest = splitter.rest())
        lines << *rest;
    return lines;
}

}  // namespace

class TestLineSplitter : public QObject {
    Q_OBJECT

private slots:
    void splits_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;

        QTest::newRow("every ending in one piece")
            << L{"a\nb\rc\r\nd"} << 100 << L{"a", "b", "c", "d"};
        QTest::newRow("CR and LF in separate pieces are one ending")
            << L{"a\r", "\nb\r", "c"} << 100 << L{"a", "b", "c"};
        QTest::newRow("a CR at the very end") << L{"a\r"} << 100 << L{"a"};
        QTest::newRow("empty lines kept") << L{"\n\n", "\r\r\n"} << 100 << L{"", "", "", ""};
        QTest::newRow("line gathered over many pieces")
            << L{"ab", "cd", "ef\n", "g"} << 100 << L{"abcdef", "g"};
        QTest::newRow("long line cut at the cap, next line whole")
            << L{QByteArray(25, 'x') + "\nnext\n"} << 10 << L{QByteArray(10, 'x'), "next"};
        QTest::newRow("long line arriving in pieces is cut once")
            << L{QByteArray(7, 'x'), QByteArray(7, 'x'), QByteArray(7, 'x'), "\r", "\nok"} << 10
            << L{QByteArray(10, 'x'), "ok"};
        QTest::newRow("long last line without ending")
            << L{"a\n", QByteArray(30, 'y')} << 10 << L{"a", QByteArray(10, 'y')};
        QTest::newRow("exactly the cap is not cut")
            << L{QByteArray(10, 'z'), "\n"} << 10 << L{QByteArray(10, 'z')};
    }

    void splits()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, cap);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(split(pieces, cap), lines);
    }

    // A line of 64 MiB in 64 KiB pieces: the splitter holds at most one cap and one
    // piece, and gives the line out once, cut.
    void endless_line_stays_bounded()
    {
        LineSplitter splitter;
        const QByteArray piece(65536, 'q');
        int given = 0;
        for (int i = 0; i < 1024; ++i) {
            splitter.append(piece.constData(), piece.size());
            while (std::optional<QByteArray> line = splitter.next_line()) {
                ++given;
                QCOMPARE(line->size(), LineSplitter::kDefaultMaxLineBytes);
            }
        }
        splitter.append("\nend\n", 5);
        QCOMPARE(splitter.next_line().value_or("none"), QByteArray("end"));
        QCOMPARE(given, 1);
    }
};

QTEST_GUILESS_MAIN(TestLineSplitter)
#include "test_line_splitter.moc"
