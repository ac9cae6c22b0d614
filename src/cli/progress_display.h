#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

namespace vaskel::cli {

// Everything the tool says about a job, on standard error. On a terminal one status
// line (percentage, bar, elapsed time, time left) is redrawn in place and the log
// lines scroll above it; anywhere else the log lines are written as they come, plus
// one "Progreso: N%" line for every change of the whole percentage, with no control
// characters at all, so that a log file or a pipe reads cleanly.
class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    ProgressDisplay(bool terminal, bool verbose, std::FILE *stream = stderr);

    // Whether standard error is a terminal (and, on Windows, prepares the console).
    static bool stderr_is_terminal();

    // Shows the status line from now on and starts the clock for the estimates.
    void start();

    // A log text of the job; a text may hold line breaks, also a leading one.
    void log(const QString &text);

    // One line of the encoder's own output: shown only in verbose mode.
    void encoder_line(const QString &text);

    void set_percentage(int value);

    // Removes the status line, then writes the verdict line and the message, which
    // is the last thing the tool writes.
    void finish(bool success, const QString &message);

    // Removes the status line for good, without verdict.
    void stop();

private:
    void write_lines(const QString &text);
    void redraw();
    void clear_status();
    QString status_text() const;
    void put(const QByteArray &bytes);

    const bool terminal_;
    const bool verbose_;
    std::FILE *const stream_;
    bool active_ = false;
    int percentage_ = 0;
    int last_reported_ = -1;
    QElapsedTimer clock_;
    QTimer tick_;  // refreshes the elapsed time on a terminal while nothing else happens
};

}  // namespace vaskel::cli
