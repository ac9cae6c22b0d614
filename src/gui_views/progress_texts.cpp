/*
 * Formats a job's numbers for the pages: clock times, decimal sizes with a Spanish decimal comma,
 * the elapsed and remaining time under the ring, the programme's total length, and the output
 * summary line. Every time passes through clock_text.
 */
#include "gui_views/progress_texts.h"

#include <QDir>
#include <QLocale>

namespace vaskel {

namespace {

// An estimate from the first moments of a job mostly measures the encoder's start.
constexpr int kEstimateMinPercent = 2;
constexpr qint64 kEstimateMinElapsedMs = 5000;

// Pads to at least two digits with a leading zero; larger numbers keep all their digits.
QString two_digits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString clock_text(qint64 seconds)
{
    // Negative input shows as "0:00". Example: 3725 s gives h 1, m 2, s 5, so "1:02:05"; 65 s
    // gives "1:05", with the leading field unpadded.
    if (seconds < 0)
        seconds = 0;
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(two_digits(m), two_digits(s));
    return QStringLiteral("%1:%2").arg(m).arg(two_digits(s));
}

QString size_text(qint64 bytes)
{
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const double value = static_cast<double>(bytes);
    // Example: 37 500 000 bytes is below 1e9 and at least 1e6, so it shows as "37,5 MB". Anything
    // smaller uses kB, so 500 bytes show as "0,5 kB".
    if (value >= 1e9)
        return spanish.toString(value / 1e9, 'f', 1) + QStringLiteral(" GB");
    if (value >= 1e6)
        return spanish.toString(value / 1e6, 'f', 1) + QStringLiteral(" MB");
    return spanish.toString(value / 1e3, 'f', 1) + QStringLiteral(" kB");
}

QString job_time_text(qint64 elapsed_ms, int percent)
{
    QString text = QStringLiteral("Transcurrido: ") + clock_text(elapsed_ms / 1000);
    // The lower bound of 2 percent also keeps the division from ever dividing by zero. The
    // estimate assumes the rate so far holds: 10% after 12 000 ms gives 12 000 * 90 / 10 = 108 000
    // ms, rounded up by the added 999 to 108 s, "~1:48".
    if (percent >= kEstimateMinPercent && percent < 100 && elapsed_ms >= kEstimateMinElapsedMs) {
        const qint64 remaining_ms = elapsed_ms * (100 - percent) / percent;
        text += QStringLiteral("\nRestante: ~") + clock_text((remaining_ms + 999) / 1000);
    }
    return text;
}

QString programme_length_text(const ProgrammeLength &length)
{
    QString text = QStringLiteral("Duración total: ") + clock_text(length.seconds);
    // Pending takes precedence: while any probe is outstanding, the unknown count is not shown.
    if (length.pending > 0)
        text += QStringLiteral(" (calculando...)");
    else if (length.unknown > 0)
        text += QStringLiteral(" (+ %1 sin duración conocida)").arg(length.unknown);
    return text;
}

QString output_summary(const QString &path, qint64 bytes, std::optional<qint64> seconds)
{
    QString details = size_text(bytes);
    if (seconds)
        details += QStringLiteral(", ") + clock_text(*seconds);
    return QStringLiteral("Archivo: %1 (%2)").arg(QDir::toNativeSeparators(path), details);
}

}  // namespace vaskel
