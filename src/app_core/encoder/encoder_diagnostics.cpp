/*
 * Numbers every added line and keeps the error lines with their numbers, so context() can tell
 * which of them fall before the shown tail. Only the newest kKeptErrorLines are kept.
 */
#include "app_core/encoder/encoder_diagnostics.h"

#include <QRegularExpression>

namespace vaskel {

bool EncoderDiagnostics::is_error_line(const QString &line)
{
    static const QRegularExpression error_words(
        QStringLiteral("error|failed|denied|no space|invalid|unable|cannot|could not|not found|"
                       "no such|unrecognized|not supported|read-only"),
        QRegularExpression::CaseInsensitiveOption);
    return error_words.match(line).hasMatch();
}

void EncoderDiagnostics::add(const QString &line)
{
    const qint64 position = added_++;
    if (!is_error_line(line))
        return;
    errors_.emplace_back(position, line);
    if (errors_.size() > size_t(kKeptErrorLines))
        errors_.pop_front();
}

QStringList EncoderDiagnostics::context(const std::deque<QString> &last_lines, int tail) const
{
    const int shown = qMin(tail, int(last_lines.size()));
    const qint64 first_shown = added_ - shown;
    QStringList lines;
    for (const auto &[position, line] : errors_) {
        if (position < first_shown)
            lines << line;
    }
    for (auto it = last_lines.end() - shown; it != last_lines.end(); ++it)
        lines << *it;
    return lines;
}

QStringList EncoderDiagnostics::error_lines() const
{
    QStringList lines;
    for (const auto &entry : errors_)
        lines << entry.second;
    return lines;
}

}  // namespace vaskel
