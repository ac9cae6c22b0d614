#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <utility>

namespace vaskel {

// The encoder's own lines that explain a failure. The encoder states the reason
// ("No space left on device", "Permission denied") and then prints its statistics,
// which would push the reason out of a message made of the last lines only; the
// lines that state an error are kept apart for that message.
class EncoderDiagnostics {
public:
    static constexpr int kKeptErrorLines = 5;

    // One stripped output line, in order.
    void add(const QString &line);

    // Whether a line states an error rather than progress or information.
    static bool is_error_line(const QString &line);

    // The last `tail` lines added, oldest first, preceded by the error lines (the
    // last five) that came before them.
    QStringList context(const std::deque<QString> &last_lines, int tail) const;

    // The error lines kept, oldest first.
    QStringList error_lines() const;

private:
    qint64 added_ = 0;
    std::deque<std::pair<qint64, QString>> errors_;  // (position, line)
};

}  // namespace vaskel
