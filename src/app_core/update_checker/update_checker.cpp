/*
 * Checks for a newer release by downloading one page inside run() and decoding it as UTF-8. Every
 * anchor is then pulled out, and the one whose text announces the highest version for this build's
 * platform tag is kept. fetch_page() does the network work under a restartable wait limit and a
 * body size cap. It publishes the reply under reply_mutex_ so that the destructor can abort it.
 * The static helpers are plain text steps that run() chains in order. A failure that is not caused
 * by an interruption is printed to standard output, and a success is reported only through
 * update_available.
 */
#include "app_core/update_checker/update_checker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace vaskel {

namespace {

// This is not a limit on the whole check: fetch_page restarts the timer on every sign of progress,
// so it bounds each silent gap.
constexpr int kWaitLimitMs = 5000;
constexpr int kMaxRedirects = 10;
// A download page is a few kilobytes. Anything past this is no page of ours, and
// reading it all would let a server fill the memory.
constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;
// What the network layer may hold before it stops reading from the connection.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// With Unicode properties, \d and \s match every Unicode digit and space, not only ASCII ones.
constexpr QRegularExpression::PatternOptions kUnicode =
    QRegularExpression::UseUnicodePropertiesOption;
constexpr QRegularExpression::PatternOptions kUnicodeNoCase =
    QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

// The line is flushed at once, so a caller reading the output sees it even if the process ends
// right after.
void report_failure(const QString &error)
{
    const QByteArray line = "Error checking for updates: " + error.toUtf8() + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

// Digits of one run as plain decimal text without leading zeros ("" for zero), so that
// runs of any length compare by length and then character by character.
QString normalized_number(const QString &digits)
{
    QString text;
    // Example: "007" gives "7", and "0" or "000" give "". Non-ASCII digits matched by the Unicode
    // \d become ASCII through digitValue, so equal values written in different scripts compare
    // equal.
    for (const uint code_point : digits.toUcs4()) {
        const int value = QChar::digitValue(code_point);
        if (text.isEmpty() && value == 0)
            continue;
        text.append(QChar('0' + value));
    }
    return text;
}

// Splits a version into its digit runs and ignores every other character: "v1.10.02 (Win)" gives
// ["1", "10", "2"], and text without digits gives an empty key.
QStringList version_key(const QString &version)
{
    static const QRegularExpression digit_run(QStringLiteral("\\d+"), kUnicode);
    QStringList key;
    auto it = digit_run.globalMatch(version);
    while (it.hasNext())
        key.append(normalized_number(it.next().captured(0)));
    return key;
}

// Both runs come from normalized_number and so have no leading zeros. A longer run is therefore
// the larger number, and runs of equal length compare as text: "10" against "9" is 1 by size, and
// "12" against "19" is -1 by character.
int compare_numbers(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b);
}

}  // namespace

UpdateCheckerThread::UpdateCheckerThread(const QString &current_version, const QString &update_url,
                                         QObject *parent)
    : QThread(parent), current_version(current_version), update_url(update_url)
{
}

// The interruption flag is set first so that run() discards any result. abort() is then queued
// into the reply's own thread, where fetch_page's event loop runs it. wait() blocks until run()
// returns.
UpdateCheckerThread::~UpdateCheckerThread()
{
    requestInterruption();
    {
        QMutexLocker lock(&reply_mutex_);
        if (active_reply_)
            QMetaObject::invokeMethod(active_reply_, "abort", Qt::QueuedConnection);
    }
    wait();
}

void UpdateCheckerThread::run()
{
    QString error;
    const std::optional<QByteArray> body = fetch_page(&error);
    // An abort from the destructor also surfaces here as a failed fetch. Checking the flag first
    // keeps it from being printed as an error.
    if (isInterruptionRequested())
        return;
    if (!body) {
        report_failure(error);
        return;
    }

    const QString page = decode_page(*body);
    const QString tag = _get_platform_tag();
    // Starting from the running version means only a strictly greater announcement is kept. When
    // two links announce the same version, the earlier one stays.
    QString best_version = current_version;
    QString best_url;
    for (const auto &[href, text] : _extract_links(page)) {
        if (href.isEmpty() || href.trimmed() == QLatin1String("#"))
            continue;
        const std::optional<QString> version = _extract_version_from_text(text, tag);
        if (!version)
            continue;
        // Only an address fetched with a certificate check is offered for download.
        const QString address = _build_absolute_url(href);
        if (!_is_https_address(address))
            continue;
        if (_is_greater(*version, best_version)) {
            best_version = *version;
            best_url = address;
        }
    }
    // A late interruption suppresses the signal even when the page was read in full.
    if (!best_url.isEmpty() && best_version != current_version && !isInterruptionRequested())
        emit update_available(best_version, best_url);
}

std::optional<QByteArray> UpdateCheckerThread::fetch_page(QString *error)
{
    // The manager is created inside run(), so the reply and its signals belong to this thread and
    // are served by the local event loop below.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(update_url)};
    request.setRawHeader("User-Agent", "Mozilla/5.0");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);

    QNetworkReply *reply = manager.get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    {
        // Checking the flag and publishing the reply under one lock leaves no gap. Either the
        // destructor has already asked for interruption and the reply is aborted here, or the
        // destructor finds active_reply_ set and queues the abort.
        QMutexLocker lock(&reply_mutex_);
        if (isInterruptionRequested()) {
            reply->abort();
            return std::nullopt;
        }
        active_reply_ = reply;
    }

    // The limit applies to every wait: connecting, the TLS handshake, each redirect
    // and each pause between pieces of the body.
    QEventLoop loop;
    QTimer wait_limit;
    wait_limit.setSingleShot(true);
    wait_limit.setInterval(kWaitLimitMs);
    bool timed_out = false;
    bool too_large = false;
    QByteArray body;
    QStringList certificate_problems;
    const auto restart_wait = [&wait_limit] { wait_limit.start(); };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::encrypted, &wait_limit, restart_wait);
    QObject::connect(reply, &QNetworkReply::redirected, &wait_limit, restart_wait);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &wait_limit, restart_wait);
    QObject::connect(reply, &QNetworkReply::readyRead, &wait_limit, restart_wait);
    // The body is taken as it comes, so the reply never holds more than its read
    // buffer, and the check ends as soon as it is known to be too large.
    const auto stop_if_too_large = [&too_large, reply](qint64 size) {
        // The flag keeps the abort to a single call, since both the announced length and the
        // received size can cross the limit.
        if (size > kMaxBodyBytes && !too_large) {
            too_large = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [reply, stop_if_too_large] {
        // A Content-Length above the cap stops the download before any body arrives. When the
        // header is missing, only the readyRead check applies.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid())
            stop_if_too_large(announced.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&body, reply, stop_if_too_large] {
        // Reads at most one byte past the cap, which is enough to prove the body too large. Adding
        // bytesAvailable counts what is still buffered. Example: with 4 MiB already held, the read
        // takes one byte and the sum exceeds the cap.
        body.append(reply->read(kMaxBodyBytes + 1 - body.size()));
        stop_if_too_large(body.size() + reply->bytesAvailable());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &wait_limit, restart_wait);
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop,
                     [&certificate_problems](const QList<QSslError> &errors) {
                         // These texts are only collected here. They are added to the message when
                         // the request fails.
                         for (const QSslError &problem : errors)
                             certificate_problems.append(problem.errorString());
                     });
    // The cause is recorded before aborting, so the message after the loop names the timeout
    // rather than a cancelled operation.
    QObject::connect(&wait_limit, &QTimer::timeout, reply, [&timed_out, reply] {
        timed_out = true;
        reply->abort();
    });
    wait_limit.start();
    if (!reply->isFinished())
        loop.exec();
    wait_limit.stop();

    {
        QMutexLocker lock(&reply_mutex_);
        // Cleared before returning, so the destructor cannot queue abort() on a reply that goes
        // away with the manager.
        active_reply_ = nullptr;
    }

    // Picks up bytes that arrived after the last readyRead. A reply that was aborted is closed and
    // is skipped.
    if (!too_large && !timed_out && reply->isOpen()) {
        body.append(reply->read(kMaxBodyBytes + 1 - body.size()));
        too_large = body.size() > kMaxBodyBytes;
    }
    // The causes are checked in this order because an abort for size or time also leaves the reply
    // with a cancelled-operation error, which would hide the real reason.
    if (too_large) {
        *error = QStringLiteral("%1 sent more than %2 bytes; a download page is far smaller")
                     .arg(reply->url().toString())
                     .arg(kMaxBodyBytes);
        return std::nullopt;
    }
    if (timed_out) {
        *error = QStringLiteral("No answer from %1 within %2 seconds")
                     .arg(reply->url().toString())
                     .arg(kWaitLimitMs / 1000);
        return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
        *error = reply->errorString();
        if (!certificate_problems.isEmpty())
            *error += QStringLiteral(": ") + certificate_problems.join(QStringLiteral("; "));
        return std::nullopt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status counts as a failure, like any status outside 2xx. trimmed() drops the
    // trailing space when no reason phrase came.
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299) {
        *error = QStringLiteral("%1 answered with HTTP status %2 %3")
                     .arg(reply->url().toString(), status.toString(),
                          reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                     .trimmed();
        return std::nullopt;
    }
    return body;
}

QString UpdateCheckerThread::_get_platform_tag()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#elif defined(Q_OS_WIN)
    // Example: an executable named "Vaskel_Win7.exe" is lowered to "vaskel_win7.exe", contains
    // "win7" and so gets the tag "Old".
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    for (const char *marker : {"legacy", "win7", "old"}) {
        if (name.contains(QLatin1String(marker)))
            return QStringLiteral("Old");
    }
    return QStringLiteral("Win");
#elif defined(Q_OS_LINUX)
    // A Linux build looks for its own downloads, never for a Windows installer.
    return QStringLiteral("Linux");
#else
    return QStringLiteral("Win");
#endif
}

QList<UpdateCheckerThread::Link> UpdateCheckerThread::_extract_links(const QString &html)
{
    // The match is non-greedy and dot-matches-everything, so each anchor ends at its own closing
    // tag even across lines. The href must be quoted, and an anchor without one is skipped.
    static const QRegularExpression anchor(QStringLiteral("<a\\b([^>]*)>(.*?)</a>"),
                                           kUnicodeNoCase
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression href_pattern(QStringLiteral("href=[\"']([^\"']+)[\"']"),
                                                 kUnicodeNoCase);
    QList<Link> links;
    auto it = anchor.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QRegularExpressionMatch href = href_pattern.match(match.capturedRef(1));
        if (!href.hasMatch())
            continue;
        links.append({href.captured(1), _strip_html(match.captured(2))});
    }
    return links;
}

QString UpdateCheckerThread::_strip_html(const QString &text)
{
    // Tags become spaces so that the words on either side stay apart: "<b>Vaskel</b>Converter"
    // becomes "Vaskel Converter" once whitespace is collapsed and trimmed.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"), kUnicode);
    static const QRegularExpression space(QStringLiteral("\\s+"), kUnicode);
    QString result = text;
    result.replace(tag, QStringLiteral(" "));
    result.replace(space, QStringLiteral(" "));
    return result.trimmed();
}

std::optional<QString> UpdateCheckerThread::_extract_version_from_text(const QString &text,
                                                                       const QString &os_tag)
{
    // The pattern is built on each call because the tag is part of it, and escaping keeps the tag
    // literal. Matching ignores case, so "vaskel converter V 2.1 (win)" matches the tag "Win" and
    // yields "2.1". Only digits and dots are captured.
    const QRegularExpression announcement(
        QStringLiteral("Vaskel\\s*Converter\\s*[vV]\\s*([\\d\\.]+)\\s*\\(%1\\)")
            .arg(QRegularExpression::escape(os_tag)),
        kUnicodeNoCase);
    const QRegularExpressionMatch match = announcement.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString UpdateCheckerThread::_build_absolute_url(const QString &url) const
{
    if (url.startsWith(QLatin1String("http")))
        return url;
    const QUrl page(update_url);
    QString authority = page.authority();
    while (authority.endsWith(QLatin1Char('/')))
        authority.chop(1);
    int first_kept = 0;
    while (first_kept < url.size() && url.at(first_kept) == QLatin1Char('/'))
        ++first_kept;
    return page.scheme() + QStringLiteral("://") + authority + QLatin1Char('/')
           + url.mid(first_kept);
}

bool UpdateCheckerThread::_is_https_address(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    return address.isValid()
           && address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && !address.host().isEmpty();
}

bool UpdateCheckerThread::_is_greater(const QString &candidate, const QString &reference)
{
    const QStringList a = version_key(candidate);
    const QStringList b = version_key(reference);
    // The keys are compared run by run. When one key is a prefix of the other, the longer one
    // wins, so "1.2.0" is greater than "1.2", while "1.2" against "1.2" is false.
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        const int order = compare_numbers(a.at(i), b.at(i));
        if (order != 0)
            return order > 0;
    }
    return a.size() > b.size();
}

QString UpdateCheckerThread::decode_page(const QByteArray &body)
{
    const auto byte_at = [&body](int i) { return static_cast<unsigned char>(body.at(i)); };
    QString text;
    text.reserve(body.size());
    int i = 0;
    while (i < body.size()) {
        const unsigned char lead = byte_at(i);
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++i;
            continue;
        }
        // Well-formed sequences: the lead byte fixes the length, the range of the
        // second byte (which excludes overlong forms, surrogates and values past
        // U+10FFFF) and the bits it contributes.
        int continuation = 0;
        unsigned char low = 0x80, high = 0xBF;
        uint code_point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            code_point = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            code_point = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Bytes 80 to C1 and F5 to FF cannot start a sequence and are skipped one at a time.
            ++i;
            continue;
        }
        // A broken sequence is dropped up to the first byte that does not fit, and
        // decoding resumes at that byte.
        int next = i + 1;
        bool complete = true;
        // next advances only after a byte is accepted, so on a break it points at the byte that
        // did not fit. Example: C3 41 drops C3 and resumes at 41, giving "A". A sequence cut off
        // by the end of the body is dropped whole.
        for (int k = 0; k < continuation; ++k, ++next) {
            if (next >= body.size()) {
                complete = false;
                break;
            }
            const unsigned char byte = byte_at(next);
            const unsigned char min = k == 0 ? low : 0x80;
            const unsigned char max = k == 0 ? high : 0xBF;
            if (byte < min || byte > max) {
                complete = false;
                break;
            }
            // Example: E2 82 AC starts with code_point 0x2. Adding 0x02 gives 0x82, and adding
            // 0x2C gives 0x20AC, the euro sign.
            code_point = (code_point << 6) | (byte & 0x3F);
        }
        if (complete) {
            if (QChar::requiresSurrogates(code_point)) {
                text.append(QChar(QChar::highSurrogate(code_point)));
                text.append(QChar(QChar::lowSurrogate(code_point)));
            } else {
                text.append(QChar(code_point));
            }
        }
        i = next;
    }
    return text;
}

}  // namespace vaskel
