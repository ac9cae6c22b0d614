/*
 * Checks the main window's update banner: the rich text it builds from a version and an address,
 * how Qt reads that text back as plain text and anchors, and that the checker thread's signal
 * reaches the label. The checks parse the label's HTML through QTextDocument rather than matching
 * tags, so what a user would click is verified. A final test deletes the window while its checker
 * may still run and requires the checker object to be gone and its thread finished by then.
 */
#include "app_core/update_checker/update_checker.h"
#include "gui_views/main_window.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QtTest>

#include <atomic>

using vaskel::MainWindow;

namespace {

// The anchors of a piece of rich text as Qt reads it: (href, text, colour, underline).
struct Anchor {
    QString href;
    QString text;
    QColor color;
    bool underlined = false;
};

// Reads the HTML as Qt's rich text engine does and collects each anchor fragment; an anchor whose
// format changes partway would appear as several entries.
QList<Anchor> anchors_of(const QString &rich_text)
{
    QTextDocument document;
    document.setHtml(rich_text);
    QList<Anchor> anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            anchors.append({format.anchorHref(), fragment.text(), format.foreground().color(),
                            format.fontUnderline()});
        }
    }
    return anchors;
}

// Tags are removed and entities such as &lt; are decoded.
QString plain_text_of(const QString &rich_text)
{
    QTextDocument document;
    document.setHtml(rich_text);
    return document.toPlainText();
}

}  // namespace

class TestUpdateBanner : public QObject {
    Q_OBJECT

private slots:
    void banner_announces_version_with_link_data();
    void banner_announces_version_with_link();
    void checker_signal_reaches_the_banner();
    void window_closes_while_its_check_runs();
};

void TestUpdateBanner::banner_announces_version_with_link_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("plain address")
        << "2.1.0"
        << "https://downloads.example.com/files/VaskelConverter_v2.1.0.exe"
        << QStringLiteral("¡Hay una nueva versión disponible (2.1.0)! <a "
                          "href=\"https://downloads.example.com/files/VaskelConverter_v2.1.0.exe\" "
                          "style=\"color: #d9534f; text-decoration: underline;\">"
                          "Haz clic aquí para descargarla</a>");
    // Version and address are HTML-escaped, so <, > and & cannot end the link or add markup; after
    // parsing, href equals the raw address again.
    QTest::newRow("address with query and markup characters")
        << "2.1.0<b>"
        << "https://downloads.example.com/get?file=a&v=2.1.0<x>"
        << QStringLiteral("¡Hay una nueva versión disponible (2.1.0&lt;b&gt;)! <a "
                          "href=\"https://downloads.example.com/get?file=a&amp;v=2.1.0&lt;x&gt;\" "
                          "style=\"color: #d9534f; text-decoration: underline;\">"
                          "Haz clic aquí para descargarla</a>");
}

void TestUpdateBanner::banner_announces_version_with_link()
{
    QFETCH(QString, version);
    QFETCH(QString, url);
    QFETCH(QString, expectedText);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel *banner = window.update_msg_label;
    // The banner stays hidden until a message arrives.
    QVERIFY(banner->isHidden());

    window.show_update_message(version, url);

    QCOMPARE(banner->text(), expectedText);
    QVERIFY(banner->isVisible());
    QVERIFY(banner->openExternalLinks());
    QVERIFY(banner->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    QVERIFY(Qt::mightBeRichText(banner->text()));
    QCOMPARE(
        plain_text_of(banner->text()),
        QStringLiteral("¡Hay una nueva versión disponible (%1)! Haz clic aquí para descargarla")
            .arg(version));

    const QList<Anchor> anchors = anchors_of(banner->text());
    // Exactly one anchor; any other markup would show up as more.
    QCOMPARE(anchors.size(), 1);
    QCOMPARE(anchors.at(0).href, url);
    QCOMPARE(anchors.at(0).text, QStringLiteral("Haz clic aquí para descargarla"));
    QCOMPARE(anchors.at(0).color, QColor(QStringLiteral("#d9534f")));
    QVERIFY(anchors.at(0).underlined);
}

void TestUpdateBanner::checker_signal_reaches_the_banner()
{
    MainWindow window;
    // The checker exists from construction onward.
    QVERIFY(window.update_checker);
    QCOMPARE(window.update_checker->current_version, QStringLiteral("2.0.1"));
    QVERIFY(window.update_checker->update_url.startsWith(QStringLiteral("https://")));
    QVERIFY(window.update_checker->update_url.endsWith(QStringLiteral("/sw/vaskel-converter/")));

    const QString url = QStringLiteral("https://downloads.example.com/files/new.exe");
    // Emits the signal directly, so no network access is needed.
    emit window.update_checker->update_available(QStringLiteral("2.1.0"), url);
    // QTRY_VERIFY allows for a queued delivery across threads.
    QTRY_VERIFY(!window.update_msg_label->isHidden());
    QCOMPARE(anchors_of(window.update_msg_label->text()).value(0).href, url);
}

void TestUpdateBanner::window_closes_while_its_check_runs()
{
    auto *window = new MainWindow();
    window->show();
    // QPointer becomes null once the checker object is deleted.
    QPointer<vaskel::UpdateCheckerThread> checker = window->update_checker;
    QVERIFY(checker);
    std::atomic<bool> finished = false;
    // Direct connection: the lambda runs in the emitting thread, hence the atomic flag.
    connect(
        checker, &QThread::finished, checker, [&finished] { finished = true; },
        Qt::DirectConnection);
    // Covers a thread that finished before the connection was made.
    if (checker->isFinished())
        finished = true;
    window->close();
    delete window;
    // Deleting the window has to delete the checker and let its thread finish first.
    QVERIFY(checker.isNull());
    QVERIFY(finished);
}

QTEST_MAIN(TestUpdateBanner)
#include "test_update_banner.moc"
