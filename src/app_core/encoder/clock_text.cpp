/*
 * Reads the encoder's progress text: the clock values after 'Duration: ' and 'time=', and the
 * count after 'frame='. It also writes seconds back in the plain decimal form the encoder takes.
 * Each marker expression is built once, on its function's first call.
 */
#include "app_core/encoder/clock_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace vaskel {

double parse_time(const QString &time_str)
{
    const QStringList pieces = time_str.split(QLatin1Char(':'));
    // For example, '01:02:03.5' gives 3600 + 120 + 3.5 = 3723.5, while '1:2' has two pieces and
    // gives 0.
    if (pieces.size() != 3)
        return 0;
    bool hours_ok = false;
    bool minutes_ok = false;
    bool seconds_ok = false;
    const int hours = pieces.at(0).toInt(&hours_ok);
    const int minutes = pieces.at(1).toInt(&minutes_ok);
    const double seconds = pieces.at(2).toDouble(&seconds_ok);
    if (!hours_ok || !minutes_ok || !seconds_ok)
        return 0;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

namespace {

// [0-9] rather than \d: the encoder prints ASCII digits only, and \d would also
// accept digits of other scripts that the conversions below do not read.
const QString clock_pattern = QStringLiteral("([0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]+)");

std::optional<double> clock_after(const QRegularExpression &marker, const QString &text)
{
    const QRegularExpressionMatch match = marker.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A matched clock always parses, because the pattern admits only digits in each piece.
    return parse_time(match.captured(1));
}

}  // namespace

std::optional<double> find_duration_marker(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("Duration: ") + clock_pattern);
    return clock_after(marker, text);
}

std::optional<double> find_time_marker(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("time=") + clock_pattern);
    return clock_after(marker, text);
}

std::optional<qint64> find_frame_marker(const QString &text)
{
    // \b keeps a word that merely ends in 'frame' from matching, and any number of spaces may
    // follow '='.
    static const QRegularExpression marker(QStringLiteral("\\bframe= *([0-9]+)"));
    const QRegularExpressionMatch match = marker.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 frames = match.captured(1).toLongLong(&ok);
    // A count too large for qint64 makes toLongLong fail, giving no value rather than a wrong
    // count.
    return ok ? std::optional<qint64>(frames) : std::nullopt;
}

QString seconds_text(double seconds)
{
    QString text = QString::number(seconds, 'f', 6);
    // For example, 2.5 becomes '2.500000' and then '2.5'; 5 becomes '5.000000', then '5.', then
    // '5'.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

}  // namespace vaskel
