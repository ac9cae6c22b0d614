/*
 * Tests UpdateCheckerThread in two layers: data-driven cases for its static helpers (platform tag,
 * version extraction from link text, tag stripping, link extraction, version order, absolute
 * addresses, page decoding), then whole checks against local HTTPS test servers. initTestCase
 * makes three certificates, trusts two of them in this process and starts three servers, each
 * failing in at most one way; the main server gets fixed answers for a newer page, a chain of
 * redirects, error statuses and a stall. Each network case goes through run_check, which runs the
 * thread to its end while capturing standard output and recording update_available. Success means
 * no output and at most one signal; failure means exactly one line starting with kFailurePrefix
 * and no signal.
 */
#include "app_core/update_checker/update_checker.h"
#include "support/https_test_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using testsupport::HttpsTestServer;
using testsupport::make_test_certificate;
using testsupport::TestCertificate;
using testsupport::trust_in_this_process;
using vaskel::UpdateCheckerThread;

namespace {

// The version every checker here is told it is running; pages whose best match for this platform
// is 2.0.1, or 02.0.1, produce no announcement.
const QString kRunning = QStringLiteral("2.0.1");
// Every failed check prints exactly one line that starts with this text, followed by a non-empty
// reason.
const QString kFailurePrefix = QStringLiteral("Error checking for updates: ");
// Path of the page in the newest-version case, also compared with the path of the last request the
// server saw.
const QByteArray kPagePath = "/sw/vaskel-converter/";

// Sends everything written to standard output (file descriptor 1) into a file until
// `finish`, which returns what was written.
class StdoutCapture {
public:
    // Flushes stdout before swapping descriptors so text buffered earlier goes to the real output
    // and not the file; dup keeps the original descriptor so finish can put it back.
    StdoutCapture()
    {
        file_.open();
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(file_.handle(), STDOUT_FILENO);
    }
    // Restores stdout even when a failed QCOMPARE returns from the test before finish is called; a
    // second finish only reads the file again.
    ~StdoutCapture() { finish(); }

    // Flushes again so C stdio output the checker wrote is in the file before it is read; saved_
    // set to -1 makes the restore happen once. Each call reads the whole file, so repeated calls
    // return the same text.
    QString finish()
    {
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
        QFile written(file_.fileName());
        written.open(QIODevice::ReadOnly);
        return QString::fromUtf8(written.readAll());
    }

private:
    QTemporaryFile file_;
    // -1 while stdout is not redirected; finish tests it before restoring.
    int saved_ = -1;
};

// Arguments of each update_available emission in order (version first, link second), plus what was
// printed.
struct CheckOutcome {
    QList<QList<QVariant>> signals_sent;
    QString output;
};

// The spy is attached before start, so no emission is missed, and QSignalSpy records through a
// direct connection, so signals emitted in the thread are counted without an event loop. wait
// blocks until run returns, so the capture and the signal list are complete when read.
CheckOutcome run_check(const QString &url)
{
    UpdateCheckerThread checker(kRunning, url);
    QSignalSpy spy(&checker, &UpdateCheckerThread::update_available);
    StdoutCapture capture;
    checker.start();
    checker.wait();
    CheckOutcome outcome;
    outcome.output = capture.finish();
    for (const QList<QVariant> &arguments : spy)
        outcome.signals_sent.append(arguments);
    return outcome;
}

// A quiet check: nothing on standard output, and the one announcement of `version`
// (with its link when `href` is given), or none when `version` is null.
void verify_quiet_announcement(const CheckOutcome &outcome, const QString &version,
                               const QString &href = QString())
{
    // Silence on stdout is required in every case, including an announcement.
    QCOMPARE(outcome.output, QString());
    if (version.isNull()) {
        QCOMPARE(outcome.signals_sent.size(), 0);
        return;
    }
    // Exactly one emission: a page naming several newer links must still lead to a single
    // announcement.
    QCOMPARE(outcome.signals_sent.size(), 1);
    QCOMPARE(outcome.signals_sent.at(0).at(0).toString(), version);
    if (!href.isNull())
        QCOMPARE(outcome.signals_sent.at(0).at(1).toString(), href);
}

// Builds one anchor line with a double-quoted href and no escaping, so callers can put markup,
// stray bytes or odd hrefs into it as written.
QByteArray anchor(const QByteArray &href, const QByteArray &text)
{
    return "<a href=\"" + href + "\">" + text + "</a>\n";
}

// "(Tag)" of this build's own platform, and of a platform that is not this one: the
// pages served below announce versions for the running build with `own()`.
QByteArray own()
{
    // The tag in parentheses as the extractor expects it, e.g. "(Linux)" on a Linux build.
    return "(" + UpdateCheckerThread::_get_platform_tag().toUtf8() + ")";
}

// Always differs from own(): a Mac build gets "(Win)", any other build gets "(Mac)".
QByteArray foreign()
{
    return UpdateCheckerThread::_get_platform_tag() == QLatin1String("Mac") ? "(Win)" : "(Mac)";
}

// Wraps links in a small document. The declared charset is markup only: decode_page takes the
// bytes alone, and its Latin-1 case expects a non-UTF-8 byte to be dropped.
QByteArray page(const QByteArray &links)
{
    return "<!DOCTYPE html><html><head><meta charset=\"iso-8859-1\"></head><body>\n" + links
           + "</body></html>\n";
}

}  // namespace

// The helper cases need no network; the later cases share server_ and add answers to it under
// their own paths.
class TestUpdateChecker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void platform_tag_on_this_system();
    void announced_version_data();
    void announced_version();
    void link_text_data();
    void link_text();
    void links_data();
    void links();
    void version_order_data();
    void version_order();
    void absolute_address_data();
    void absolute_address();
    void page_decoding_data();
    void page_decoding();

    void newer_version_is_reported_once_with_its_address();
    void redirects_up_to_ten_are_followed();
    void page_without_newer_version_is_silent_data();
    void page_without_newer_version_is_silent();
    void failure_prints_one_line_and_sends_nothing_data();
    void failure_prints_one_line_and_sends_nothing();
    void destroying_a_stalled_check_ends_it();
    void oversized_page_is_one_failure_data();
    void oversized_page_is_one_failure();
    void page_just_under_the_limit_is_read();
    void only_https_links_are_reported_data();
    void only_https_links_are_reported();

private:
    // Holds the generated certificate and key files used to start the servers.
    QTemporaryDir dir_;
    std::unique_ptr<HttpsTestServer> server_;
    // Certificate for the right address but never trusted, so checks against it fail on trust
    // alone.
    std::unique_ptr<HttpsTestServer> untrusted_;
    // Certificate trusted but issued for other.invalid, so checks against it fail on the name
    // alone.
    std::unique_ptr<HttpsTestServer> wrong_name_;
};

void TestUpdateChecker::initTestCase()
{
    QVERIFY(dir_.isValid());
    // trusted and stranger differ only in which one is trusted; other differs from trusted only in
    // its host name.
    const TestCertificate trusted = make_test_certificate(dir_.path(), "trusted", "127.0.0.1");
    const TestCertificate stranger = make_test_certificate(dir_.path(), "stranger", "127.0.0.1");
    const TestCertificate other = make_test_certificate(dir_.path(), "other", "other.invalid");
    // Each certificate and key must have been generated before a server is built from it.
    for (const TestCertificate *made : {&trusted, &stranger, &other}) {
        QVERIFY(!made->certificate.isNull());
        QVERIFY(!made->key.isNull());
    }
    trust_in_this_process(trusted.certificate);
    trust_in_this_process(other.certificate);
    server_ = std::make_unique<HttpsTestServer>(trusted);
    untrusted_ = std::make_unique<HttpsTestServer>(stranger);
    wrong_name_ = std::make_unique<HttpsTestServer>(other);
    // Port 0 would mean the server is not listening.
    QVERIFY(server_->port() != 0);
    QVERIFY(untrusted_->port() != 0);
    QVERIFY(wrong_name_->port() != 0);

    // Page announcing 9.0 for this build, served at /page/ by all three servers so their
    // differences come only from certificates.
    const QByteArray newer = page(anchor("/dl/new.exe", "Vaskel Converter v9.0 " + own()));
    server_->set_answer("/page/", {200, "OK", {}, newer, false});

    // A chain of redirects ending at the page: /hop/N -> /hop/N-1 -> ... -> /page/.
    for (int i = 1; i <= 11; ++i) {
        const QByteArray target =
            i == 1 ? QByteArray("/page/") : "/hop/" + QByteArray::number(i - 1);
        // The Location is a full address on the same server, so each hop stays on HTTPS.
        server_->set_answer("/hop/" + QByteArray::number(i),
                            {302, "Found", server_->url(target).toUtf8(), {}, false});
    }
    // The body announces 9.0, so this answer shows an error status wins over content.
    server_->set_answer("/error/", {500, "Internal Server Error", {}, newer, false});
    // A redirect status with no Location to follow.
    server_->set_answer("/no-location/", {300, "Multiple Choices", {}, newer, false});
    // Redirects to plain http at the same host and port.
    server_->set_answer("/to-plain-http/",
                        {301,
                         "Moved Permanently",
                         QStringLiteral("http://127.0.0.1:%1/page/").arg(server_->port()).toUtf8(),
                         {},
                         false});
    // Answers with true as the last field are the ones the tests treat as a server that never
    // finishes answering.
    server_->set_answer("/stall/", {200, "OK", {}, {}, true});
    untrusted_->set_answer("/page/", {200, "OK", {}, newer, false});
    wrong_name_->set_answer("/page/", {200, "OK", {}, newer, false});
}

// Stops the servers in reverse order of creation while the test run is still active.
void TestUpdateChecker::cleanupTestCase()
{
    wrong_name_.reset();
    untrusted_.reset();
    server_.reset();
}

// Systems other than Mac, Linux and Windows fall back to "Win"; on Windows either "Win" or "Old"
// is accepted.
void TestUpdateChecker::platform_tag_on_this_system()
{
#if defined(Q_OS_MACOS)
    QCOMPARE(UpdateCheckerThread::_get_platform_tag(), QStringLiteral("Mac"));
#elif defined(Q_OS_LINUX)
    QCOMPARE(UpdateCheckerThread::_get_platform_tag(), QStringLiteral("Linux"));
#elif !defined(Q_OS_WIN)
    QCOMPARE(UpdateCheckerThread::_get_platform_tag(), QStringLiteral("Win"));
#else
    QVERIFY(UpdateCheckerThread::_get_platform_tag() == QStringLiteral("Win")
            || UpdateCheckerThread::_get_platform_tag() == QStringLiteral("Old"));
#endif
}

void TestUpdateChecker::announced_version_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");  // null: no announcement

    QTest::newRow("plain") << "Vaskel Converter V 2.0.1 (Win)"
                           << "Win"
                           << "2.0.1";
    QTest::newRow("joined words, small v, tag in small letters") << "VaskelConverter v2.1 (win)"
                                                                 << "Win"
                                                                 << "2.1";
    QTest::newRow("capitals") << "VASKEL CONVERTER V3.0 (WIN)"
                              << "Win"
                              << "3.0";
    QTest::newRow("many blanks and line breaks") << "Vaskel \t\n Converter  v \n 2.2  \t(Win)"
                                                 << "Win"
                                                 << "2.2";
    QTest::newRow("no-break spaces")
        << QString::fromUtf8("Vaskel\u00a0Converter\u00a0v\u00a02.3\u2003(Win)") << "Win"
        << "2.3";
    QTest::newRow("next line character")
        << QString::fromUtf8("Vaskel\u0085Converter v2.4 (Win)") << "Win"
        << "2.4";
    QTest::newRow("no blank before the tag") << "Vaskel Converter v2.5(Win)"
                                             << "Win"
                                             << "2.5";
    QTest::newRow("inside a longer text") << "Descargar Vaskel Converter v2.6 (Old) para Windows 7"
                                          << "Old"
                                          << "2.6";
    // A match for another tag is no announcement, even when newer.
    QTest::newRow("other tag") << "Vaskel Converter v9.0 (Mac)"
                               << "Win" << QString();
    QTest::newRow("Linux build beside a Windows installer")
        << "Vaskel Converter v9.0 (Win) Vaskel Converter v2.1 (linux)"
        << "Linux"
        << "2.1";
    QTest::newRow("Windows installer is not for Linux") << "Vaskel Converter v9.0 (Win)"
                                                        << "Linux" << QString();
    QTest::newRow("own tag among others")
        << "Vaskel Converter v9.0 (Mac) Vaskel Converter v2.7 (Win)"
        << "Win"
        << "2.7";
    QTest::newRow("first of two for the tag")
        << "Vaskel Converter v2.8 (Win) y Vaskel Converter v2.9 (Win)"
        << "Win"
        << "2.8";
    // Strict cases: blank inside the parentheses, a longer tag, a missing version, a missing "v"
    // or another product all give nothing.
    QTest::newRow("blank inside the parentheses") << "Vaskel Converter v2.1 ( Win)"
                                                  << "Win" << QString();
    QTest::newRow("longer tag") << "Vaskel Converter v2.1 (Windows)"
                                << "Win" << QString();
    QTest::newRow("no version") << "Vaskel Converter v (Win)"
                                << "Win" << QString();
    QTest::newRow("no v") << "Vaskel Converter 2.1 (Win)"
                          << "Win" << QString();
    QTest::newRow("other product") << "Vaskel Player v2.1 (Win)"
                                   << "Win" << QString();
    // The version need not contain a digit; version_order shows "..." ranks below "0".
    QTest::newRow("dots only") << "Vaskel Converter v... (Win)"
                               << "Win"
                               << "...";
    // Digits of other scripts are accepted and returned as written, not converted.
    QTest::newRow("Arabic-Indic digits")
        << QString::fromUtf8("Vaskel Converter v\u0662.\u0661 (Win)") << "Win"
        << QString::fromUtf8("\u0662.\u0661");
}

void TestUpdateChecker::announced_version()
{
    QFETCH(QString, text);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    const std::optional<QString> version =
        UpdateCheckerThread::_extract_version_from_text(text, tag);
    // has_value must match whether the row expects a version; a null expected string marks no
    // announcement.
    QCOMPARE(version.has_value(), !expected.isNull());
    if (version)
        QCOMPARE(*version, expected);
}

// _strip_html removes each tag and lets it split words, collapses runs of whitespace and no-break
// spaces into one space and trims the ends; "<span>Vaskel</span><b>Converter</b>" becomes "Vaskel
// Converter". Entities are left undecoded and "<>" is not taken as a tag.
void TestUpdateChecker::link_text_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");

    QTest::newRow("words in separate elements")
        << "<span>Vaskel</span><b>Converter</b><i>v2.1</i> (Win)"
        << "Vaskel Converter v2.1 (Win)";
    QTest::newRow("element with attributes and line break")
        << "Vaskel<br/>\n<img src=\"x.png\"\nalt=\"\">Converter"
        << "Vaskel Converter";
    QTest::newRow("blank runs") << "  a \t\r\n b  "
                                << "a b";
    QTest::newRow("no-break spaces") << QString::fromUtf8("\u00a0a\u00a0\u00a0b\u00a0") << "a b";
    QTest::newRow("entities stay") << "Vaskel&nbsp;Converter &amp; co"
                                   << "Vaskel&nbsp;Converter &amp; co";
    QTest::newRow("empty angle brackets stay") << "a <> b"
                                               << "a <> b";
    QTest::newRow("markup only") << "<span>\n</span>"
                                 << "";
}

void TestUpdateChecker::link_text()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(UpdateCheckerThread::_strip_html(raw), expected);
}

// Rows fix the link rules: double quotes or apostrophes, even mismatched, tag and attribute names
// in any case, the first non-empty attribute ending in "href" (data-href included), unquoted
// values and blanks around "=" not accepted, and the href returned verbatim. Each anchor ends at
// its first closing tag and its text is passed through tag stripping.
void TestUpdateChecker::links_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");  // href, text, href, text, ...

    QTest::newRow("double quotes")
        << "<p><a href=\"/x.exe\">Bajar</a></p>" << QStringList{"/x.exe", "Bajar"};
    QTest::newRow("apostrophes") << "<a href='/y.exe'>Y</a>" << QStringList{"/y.exe", "Y"};
    QTest::newRow("mixed marks") << "<a href='/m.exe\">M</a><a href=\"/n.exe'>N</a>"
                                 << QStringList{"/m.exe", "M", "/n.exe", "N"};
    QTest::newRow("upper-case tags")
        << "<A CLASS=\"b\" HREF=\"/u.exe\">U</A>" << QStringList{"/u.exe", "U"};
    QTest::newRow("data-href comes first")
        << "<a data-href=\"/d.exe\" href=\"/real.exe\">D</a>" << QStringList{"/d.exe", "D"};
    QTest::newRow("no quotes") << "<a href=/z.exe>Z</a>" << QStringList{};
    QTest::newRow("blanks around the equals sign") << "<a href = \"/s.exe\">S</a>" << QStringList{};
    QTest::newRow("empty href, later one counts")
        << "<a href=\"\" title=\"t\" data-href='/later.exe'>L</a>"
        << QStringList{"/later.exe", "L"};
    QTest::newRow("no href") << "<a name=\"top\">Top</a>" << QStringList{};
    // Spaces and entities stay in the href; resolving or rejecting it is left to the caller.
    QTest::newRow("href kept as written")
        << "<a href=\" /p?a=1&amp;b=2 \">P</a>" << QStringList{" /p?a=1&amp;b=2 ", "P"};
    QTest::newRow("hash kept for the caller") << "<a href=\" # \">H</a>" << QStringList{" # ", "H"};
    QTest::newRow("text over lines with markup")
        << "<a href=\"/w.exe\">\n  <span>Vaskel</span>\n  <b>Converter\nv2.1</b> (Win)\n</a>"
        << QStringList{"/w.exe", "Vaskel Converter v2.1 (Win)"};
    QTest::newRow("shortest inner text, in order")
        << "<a href=\"/1\">one</a> mid <a href=\"/2\">two</A>"
        << QStringList{"/1", "one", "/2", "two"};
    // The attribute part stops at the first ">", even inside quotes, so only title="a is left and
    // no href is found.
    QTest::newRow("attributes end at the first >")
        << "<a title=\"a>b\" href=\"/t.exe\">T</a>" << QStringList{};
    // Only an element named exactly "a" counts.
    QTest::newRow("other elements starting with a")
        << "<abbr href=\"/no\">x</abbr>" << QStringList{};
    // An anchor without a closing tag yields nothing.
    QTest::newRow("unclosed anchor") << "<a href=\"/open\">never closed" << QStringList{};
}

void TestUpdateChecker::links()
{
    QFETCH(QString, html);
    QFETCH(QStringList, expected);
    QStringList found;
    // Flattens each (href, text) pair in order so it can be compared against the flat expected
    // list.
    for (const auto &[href, text] : UpdateCheckerThread::_extract_links(html))
        found << href << text;
    QCOMPARE(found, expected);
}

void TestUpdateChecker::version_order_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("firstGreater");
    QTest::addColumn<bool>("secondGreater");

    QTest::newRow("2.0.10 vs 2.0.9") << "2.0.10"
                                     << "2.0.9" << true << false;
    QTest::newRow("2.1 vs 2.0.99") << "2.1"
                                   << "2.0.99" << true << false;
    QTest::newRow("2.0.1.0 vs 2.0.1") << "2.0.1.0"
                                      << "2.0.1" << true << false;
    QTest::newRow("02.0.1 vs 2.0.1") << "02.0.1"
                                     << "2.0.1" << false << false;
    QTest::newRow("equal") << "2.0.1"
                           << "2.0.1" << false << false;
    QTest::newRow("3 vs 2.9.9") << "3"
                                << "2.9.9" << true << false;
    QTest::newRow("runs longer than 20 digits")
        << "2.0.123456789012345678901234567890"
        << "2.0.123456789012345678901234567889" << true << false;
    QTest::newRow("21 digits vs 20 digits") << "2.100000000000000000000"
                                            << "2.99999999999999999999" << true << false;
    QTest::newRow("long leading zeros") << "0000000000000000000000000000002.0.1"
                                        << "2.0.1" << false << false;
    QTest::newRow("zero runs") << "2.00.1"
                               << "2.0.1" << false << false;
    QTest::newRow("text between numbers") << "v2.0.1-beta3"
                                          << "2.0.1" << true << false;
    QTest::newRow("Arabic-Indic digits")
        << QString::fromUtf8("\u0662.\u0661") << "2.0.99" << true << false;
    QTest::newRow("mathematical digits outside the BMP")
        << QString::fromUtf8("\U0001D7D0.\U0001D7D3") << "2.2" << true << false;
    QTest::newRow("no digits") << "..."
                               << "0" << false << true;
}

void TestUpdateChecker::version_order()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, firstGreater);
    QFETCH(bool, secondGreater);
    // Asked in both directions, so equality is told apart from a one-sided result.
    QCOMPARE(UpdateCheckerThread::_is_greater(first, second), firstGreater);
    QCOMPARE(UpdateCheckerThread::_is_greater(second, first), secondGreater);
}

void TestUpdateChecker::absolute_address_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("expected");

    const QString site = QStringLiteral("https://downloads.example.com/sw/vaskel-converter/");
    QTest::newRow("http address unchanged") << site << "http://mirror.example.org/a.exe"
                                            << "http://mirror.example.org/a.exe";
    QTest::newRow("https address unchanged") << site << "https://cdn.example.org/b.exe?x=1"
                                             << "https://cdn.example.org/b.exe?x=1";
    QTest::newRow("anything starting with http unchanged") << site << "httpdocs/c.exe"
                                                           << "httpdocs/c.exe";
    QTest::newRow("root-relative") << site << "/files/d.exe"
                                   << "https://downloads.example.com/files/d.exe";
    QTest::newRow("several leading slashes") << site << "///files/e.exe"
                                             << "https://downloads.example.com/files/e.exe";
    QTest::newRow("relative taken from the root, not the page")
        << site << "files/f.exe"
        << "https://downloads.example.com/files/f.exe";
    QTest::newRow("upper-case HTTP is relative")
        << site << "HTTP://mirror.example.org/g.exe"
        << "https://downloads.example.com/HTTP://mirror.example.org/g.exe";
    QTest::newRow("port kept") << "https://downloads.example.com:8443/sw/vaskel-converter/"
                               << "/h.exe"
                               << "https://downloads.example.com:8443/h.exe";
    QTest::newRow("written default port kept")
        << "https://downloads.example.com:443/sw/vaskel-converter/"
        << "i.exe"
        << "https://downloads.example.com:443/i.exe";
    QTest::newRow("IP address and port") << "https://127.0.0.1:4443/sw/vaskel-converter/"
                                         << "/j.exe"
                                         << "https://127.0.0.1:4443/j.exe";
}

void TestUpdateChecker::absolute_address()
{
    QFETCH(QString, page);
    QFETCH(QString, href);
    QFETCH(QString, expected);
    // _build_absolute_url needs an instance, since it takes the page address given to the
    // constructor.
    QCOMPARE(UpdateCheckerThread(kRunning, page)._build_absolute_url(href), expected);
}

// decode_page keeps well-formed UTF-8, NUL included, and drops every byte of an ill-formed
// sequence without putting a replacement character in its place: stray bytes, overlong forms,
// surrogates, code points above U+10FFFF and cut sequences. A cut sequence loses only its own
// bytes, so "\xf0\x9f\x98\xc3\xa9" still yields é.
void TestUpdateChecker::page_decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("valid text of every length")
        << QByteArray("a\xc3\xb1\xe2\x82\xac\xf0\x9f\x98\x80z")
        << QString::fromUtf8("a\u00f1\u20ac\U0001F600z");
    QTest::newRow("NUL is text") << QByteArray("a\0b", 3)
                                 << QString(QStringLiteral("a") + QChar(0) + "b");
    QTest::newRow("stray bytes") << QByteArray("a\xff"
                                               "b\x80"
                                               "c\xfe")
                                 << "abc";
    QTest::newRow("overlong forms") << QByteArray("a\xc0\xaf"
                                                  "b\xe0\x80\xaf"
                                                  "c\xf0\x80\x80\xaf")
                                    << "abc";
    QTest::newRow("surrogates") << QByteArray("a\xed\xa0\x80"
                                              "b")
                                << "ab";
    QTest::newRow("beyond U+10FFFF") << QByteArray("a\xf4\x90\x80\x80"
                                                   "b\xf5\x80"
                                                   "c")
                                     << "abc";
    QTest::newRow("cut sequence before valid text") << QByteArray("a\xe2\x82"
                                                                  "b\xf0\x9f\x98\xc3\xa9")
                                                    << QString::fromUtf8("ab\u00e9");
    QTest::newRow("cut sequence at the end") << QByteArray("ab\xf0\x9f\x98") << "ab";
    QTest::newRow("Latin-1 page") << QByteArray("Versi\xf3n nueva") << "Versin nueva";
}

void TestUpdateChecker::page_decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(UpdateCheckerThread::decode_page(bytes), expected);
}

void TestUpdateChecker::newer_version_is_reported_once_with_its_address()
{
    // Decoys before the match: a newer version for another platform, newer ones on "#" hrefs, and
    // an unquoted href the link parser does not accept. 2.0.1 is not newer, two links tie at 2.1
    // and the first wins, and 2.0.9 is lower.
    server_->set_answer(
        kPagePath,
        {200,
         "OK",
         {},
         page(anchor("/dl/other.dmg", "Vaskel Converter v9.9 " + foreign())
              + anchor(" # ", "Vaskel Converter v8.0 " + own())
              + anchor("#", "Vaskel Converter v8.0 " + own())
              + "<a href=/dl/unquoted.exe>Vaskel Converter v7.0 " + own() + "</a>\n"
              + anchor("/dl/old.exe", "Vaskel Converter v6.0 (Old)")
              + anchor("/dl/current.exe", "Vaskel Converter v2.0.1 " + own())
              + anchor("/dl/first.exe", "<b>Vaskel</b>Converter v2.1 " + own())
              + anchor("https://mirror.example.org/second.exe", "Vaskel Converter v2.1 " + own())
              + anchor("//dl/older.exe", "Vaskel Converter v2.0.9 " + own())),
         false});
    const CheckOutcome outcome = run_check(server_->url(kPagePath));
    QCOMPARE(outcome.output, QString());
    QCOMPARE(outcome.signals_sent.size(), 1);
    // Only the first 2.1 link is announced; the mirror link with the same version is not reported.
    QCOMPARE(outcome.signals_sent.at(0).at(0).toString(), QStringLiteral("2.1"));
    // The root-relative href resolved against the test server's scheme, host and port.
    QCOMPARE(outcome.signals_sent.at(0).at(1).toString(), server_->url("/dl/first.exe"));

    const QList<HttpsTestServer::Request> seen = server_->requests();
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last().path, kPagePath);
    // Every check identifies itself with this User-Agent.
    QCOMPARE(seen.last().user_agent, QByteArray("Mozilla/5.0"));
}

void TestUpdateChecker::redirects_up_to_ten_are_followed()
{
    // Ten hops, the most that are followed; the announced link resolves on the same server as the
    // final page.
    const CheckOutcome outcome = run_check(server_->url("/hop/10"));
    QCOMPARE(outcome.output, QString());
    QCOMPARE(outcome.signals_sent.size(), 1);
    QCOMPARE(outcome.signals_sent.at(0).at(0).toString(), QStringLiteral("9.0"));
    QCOMPARE(outcome.signals_sent.at(0).at(1).toString(), server_->url("/dl/new.exe"));
}

// Rows with a version show that content which decodes or matches oddly still leads to one
// announcement, and no printed output.
void TestUpdateChecker::page_without_newer_version_is_silent_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");  // null: no signal

    QTest::newRow("running version only")
        << page(anchor("/dl/current.exe", "Vaskel Converter v2.0.1 " + own())) << QString();
    QTest::newRow("same version with leading zero")
        << page(anchor("/dl/current.exe", "Vaskel Converter v02.0.1 " + own())) << QString();
    // Adds a 3.0 link for every tag except this build's, so nothing on the page is meant for it.
    QByteArray others;
    for (const char *tag : {"Win", "Mac", "Old", "Linux"}) {
        if (UpdateCheckerThread::_get_platform_tag() != QLatin1String(tag))
            others += anchor("/dl/other", "Vaskel Converter v3.0 (" + QByteArray(tag) + ")");
    }
    QTest::newRow("newer only for other platforms") << page(others) << QString();
    QTest::newRow("no links") << QByteArray("<html><body>Mantenimiento</body></html>") << QString();
    // One more number run makes it newer than 2.0.1 and announced.
    QTest::newRow("2.0.1.0 is newer")
        << page(anchor("/dl/patch.exe", "Vaskel Converter v2.0.1.0 " + own())) << "2.0.1.0";
    // Once the ill-formed bytes are dropped, the text reads "Vaskel Converter v2.2" and the tag
    // with \xfe after its first letter, e.g. "(L\xfeinux)" becomes "(Linux)". The literal is split
    // after \x82 so the hex escape does not take the following '2'.
    QTest::newRow("invalid bytes dropped before matching")
        << page(anchor("/dl/fixed.exe", "Vaskel\xff Converter\xc0 v2\xed\xa0\x80.\xe2\x82"
                                        "2\x80 "
                                            + own().insert(2, '\xfe')))
        << "2.2";
    // The bytes before the page are dropped, and so is \xa0, leaving "VaskelConverter v2.3", which
    // the extractor accepts.
    QTest::newRow("page text around the links is not Latin-1")
        << QByteArray("<html><body>\xf3\xff\xfe"
                      + anchor("/dl/x.exe", "Vaskel\xa0"
                                            "Converter v2.3 "
                                                + own())
                      + "</body></html>")
        << "2.3";
}

void TestUpdateChecker::page_without_newer_version_is_silent()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    // Every row reuses /silent/, replacing its answer with the row's body.
    server_->set_answer("/silent/", {200, "OK", {}, body, false});
    verify_quiet_announcement(run_check(server_->url("/silent/")), version);
}

void TestUpdateChecker::failure_prints_one_line_and_sends_nothing_data()
{
    QTest::addColumn<QString>("url");

    // Listens on a free port and closes it, leaving an address on which nothing listens.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 closed_port = closed.serverPort();
    closed.close();

    // /missing/ has no answer set on the server.
    QTest::newRow("404") << server_->url("/missing/");
    QTest::newRow("500 with a newer version in the body") << server_->url("/error/");
    QTest::newRow("300 without a redirect") << server_->url("/no-location/");
    QTest::newRow("11 redirects in a row") << server_->url("/hop/11");
    QTest::newRow("redirect to plain http") << server_->url("/to-plain-http/");
    QTest::newRow("untrusted certificate") << untrusted_->url("/page/");
    QTest::newRow("certificate for another host") << wrong_name_->url("/page/");
    QTest::newRow("refused connection")
        << QStringLiteral("https://127.0.0.1:%1/page/").arg(closed_port);
    // run_check waits for the thread, so this row only ends if the check gives up on a server that
    // never finishes.
    QTest::newRow("stalled server") << server_->url("/stall/");
}

void TestUpdateChecker::failure_prints_one_line_and_sends_nothing()
{
    QFETCH(QString, url);
    const CheckOutcome outcome = run_check(url);
    QCOMPARE(outcome.signals_sent.size(), 0);
    QVERIFY2(outcome.output.startsWith(kFailurePrefix), qPrintable(outcome.output));
    QVERIFY2(outcome.output.endsWith('\n'), qPrintable(outcome.output));
    QCOMPARE(outcome.output.count('\n'), 1);
    // More than the prefix and the newline: the line must carry a reason.
    QVERIFY(outcome.output.size() > kFailurePrefix.size() + 1);
}

// The thread is deleted while blocked on a server that never finishes answering. deletion must end
// the thread with no announcement and nothing printed.
void TestUpdateChecker::destroying_a_stalled_check_ends_it()
{
    server_->set_answer("/stall-forever/", {200, "OK", {}, {}, true});
    // Counted first so requests from earlier cases do not satisfy the wait below.
    const int before = server_->requests().size();

    auto *checker = new UpdateCheckerThread(kRunning, server_->url("/stall-forever/"));
    QSignalSpy spy(checker, &UpdateCheckerThread::update_available);
    bool finished = false;
    // Direct connection: the lambda runs in the checker's thread when it finishes, so no event
    // loop is needed to see it.
    connect(
        checker, &QThread::finished, checker, [&finished] { finished = true; },
        Qt::DirectConnection);
    StdoutCapture capture;
    checker->start();
    // Waits until the request has reached the server, so the deletion happens mid-check and not
    // before connecting.
    QTRY_VERIFY(server_->requests().size() > before);
    delete checker;

    // True only if the thread had finished by the time delete returned.
    QVERIFY(finished);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(capture.finish(), QString());
}

// Three ways to be too large: a body that never ends, 1 GiB announced in advance, and 64 MiB sent
// in full.
void TestUpdateChecker::oversized_page_is_one_failure_data()
{
    QTest::addColumn<bool>("endless");
    QTest::addColumn<qint64>("filler");
    QTest::newRow("endless body") << true << qint64(0);
    QTest::newRow("announced 1 GiB") << false << (qint64(1) << 30);
    QTest::newRow("64 MiB") << false << (qint64(64) << 20);
}

// A body past the limit ends the check as a failure, read no further than the limit
// and what is in flight: the server gets to send only a small part of it.
void TestUpdateChecker::oversized_page_is_one_failure()
{
    QFETCH(bool, endless);
    QFETCH(qint64, filler);
    HttpsTestServer::Answer answer{
        200, "OK", {}, page(anchor("/dl/x.exe", "Vaskel Converter v9.0 " + own())), false};
    answer.filler = filler;
    answer.endless = endless;
    server_->set_answer("/big/", answer);
    // The server's counter grows across cases, so only the difference belongs to this check.
    const qint64 before = server_->body_bytes_sent();

    const CheckOutcome outcome = run_check(server_->url("/big/"));
    QCOMPARE(outcome.signals_sent.size(), 0);
    QVERIFY2(outcome.output.startsWith(kFailurePrefix), qPrintable(outcome.output));
    QCOMPARE(outcome.output.count('\n'), 1);
    QVERIFY2(outcome.output.contains("more than"), qPrintable(outcome.output));
    const qint64 sent = server_->body_bytes_sent() - before;
    // Under 32 MiB, half the smallest oversized row, so the body must not be drained to the end.
    QVERIFY2(sent < (qint64(32) << 20), qPrintable(QString::number(sent)));
}

void TestUpdateChecker::page_just_under_the_limit_is_read()
{
    HttpsTestServer::Answer answer{
        200, "OK", {}, page(anchor("/dl/x.exe", "Vaskel Converter v9.1 " + own())), false};
    // Filler makes page plus filler exactly 4 MiB, 4194304 bytes; this is read in full and the 9.1
    // announcement still found.
    answer.filler = (qint64(4) << 20) - answer.body.size();
    server_->set_answer("/full/", answer);
    const CheckOutcome outcome = run_check(server_->url("/full/"));
    QCOMPARE(outcome.output, QString());
    QCOMPARE(outcome.signals_sent.size(), 1);
    QCOMPARE(outcome.signals_sent.at(0).at(0).toString(), QStringLiteral("9.1"));
}

// Rows the absolute-address rule would keep unchanged but the check must not announce: plain http,
// a scheme that only starts with "http", and https with no host.
void TestUpdateChecker::only_https_links_are_reported_data()
{
    QTest::addColumn<QByteArray>("links");
    QTest::addColumn<QString>("version");  // null: no signal
    QTest::addColumn<QString>("href");

    QTest::newRow("plain http") << anchor("http://mirror.example.org/setup.exe",
                                          "Vaskel Converter v3.0 " + own())
                                << QString() << QString();
    QTest::newRow("a scheme that only starts with http")
        << anchor("httpfoo:setup.exe", "Vaskel Converter v3.0 " + own()) << QString() << QString();
    QTest::newRow("https without a host")
        << anchor("https:///setup.exe", "Vaskel Converter v3.0 " + own()) << QString() << QString();
    // The newer http link is left out before the versions are compared, so the older https one is
    // still announced.
    QTest::newRow("a newer http link does not hide an https one")
        << anchor("http://mirror.example.org/new.exe", "Vaskel Converter v3.0 " + own())
               + anchor("https://cdn.example.org/ok.exe", "Vaskel Converter v2.5 " + own())
        << "2.5"
        << "https://cdn.example.org/ok.exe";
}

void TestUpdateChecker::only_https_links_are_reported()
{
    QFETCH(QByteArray, links);
    QFETCH(QString, version);
    QFETCH(QString, href);
    server_->set_answer("/links/", {200, "OK", {}, page(links), false});
    verify_quiet_announcement(run_check(server_->url("/links/")), version, href);
}

// Starts a QCoreApplication, without GUI, to run the test object.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "test_update_checker.moc"
