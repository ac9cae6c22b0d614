/*
 * Renders a job's progress on a stream, standard error by default, in one of two forms chosen at
 * construction. On a terminal, while active, one status line is redrawn in place. Every log write
 * first erases it with a carriage return and erase-line, prints the text, then redraws it, and a
 * one-second timer refreshes the elapsed time. Elsewhere no escape sequence is written, and
 * set_percentage prints a line only when the whole percentage changes. Nothing is redrawn before
 * start; stop and finish erase the line and mark it inactive, so later writes are plain lines.
 */
#include "cli/progress_display.h"

#ifndef Q_OS_WIN
#include <sys/ioctl.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#endif

namespace vaskel::cli {

namespace {

constexpr int kMaxBarWidth = 30;
constexpr int kMinBarWidth = 5;
constexpr int kTickMs = 1000;
// A carriage return goes back to column zero, then the ANSI sequence erases to the end of the
// line.
const QByteArray kClearLine = QByteArrayLiteral("\r\x1b[K");

QString clock_text(qint64 ms)
{
    // For example, 3 725 000 ms is 3725 s, shown as 01:02:05; hours are not wrapped, so the first
    // field grows past 99.
    const qint64 total = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

int terminal_columns()
{
#ifndef Q_OS_WIN
    struct winsize size {};
    // Falls back to 80 when stderr is not a console or it reports zero columns.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#else
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Uses the visible window's width, not the screen buffer's, which can be much wider.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#endif
    return 80;
}

// Paths inside messages come from users; a stray carriage return or escape in one
// must not garble the terminal or put control characters into a log file.
QString without_control_characters(const QString &text)
{
    QString clean = text;
    // Newlines and tabs are kept so that multi-line messages keep their layout; other C0 controls
    // and DEL become '?'.
    for (QChar &c : clean) {
        if (c != QLatin1Char('\n') && c != QLatin1Char('\t')
            && (c.unicode() < 0x20 || c.unicode() == 0x7f))
            c = QLatin1Char('?');
    }
    return clean;
}

}  // namespace

ProgressDisplay::ProgressDisplay(bool terminal, bool verbose, std::FILE *stream)
    : terminal_(terminal), verbose_(verbose), stream_(stream)
{
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &ProgressDisplay::redraw);
}

bool ProgressDisplay::stderr_is_terminal()
{
#ifndef Q_OS_WIN
    return ::isatty(STDERR_FILENO) == 1;
#else
    if (!_isatty(_fileno(stderr)))
        return false;
    // Redrawing in place needs the console's escape sequences; an old console
    // without them gets the plain line-by-line form.
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode))
        return false;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#endif
}

void ProgressDisplay::start()
{
    // A second start keeps the first clock, so the estimates are not reset.
    if (active_)
        return;
    active_ = true;
    clock_.start();
    if (terminal_) {
        redraw();
        tick_.start();
    }
}

void ProgressDisplay::log(const QString &text)
{
    write_lines(text);
}

void ProgressDisplay::encoder_line(const QString &text)
{
    if (verbose_)
        write_lines(text);
}

void ProgressDisplay::set_percentage(int value)
{
    // Out-of-range values are clamped, so 120 is shown as 100.
    percentage_ = qBound(0, value, 100);
    if (terminal_) {
        redraw();
    } else if (percentage_ != last_reported_) {
        last_reported_ = percentage_;
        put(QStringLiteral("Progreso: %1%\n").arg(percentage_).toUtf8());
    }
}

void ProgressDisplay::finish(bool success, const QString &message)
{
    stop();
    write_lines(success ? QStringLiteral("\n--- ÉXITO ---") : QStringLiteral("\n--- ERROR ---"));
    write_lines(message);
}

void ProgressDisplay::stop()
{
    tick_.stop();
    clear_status();
    active_ = false;
}

void ProgressDisplay::write_lines(const QString &text)
{
    // Erasing first and redrawing after keeps the status line below the new text; on a terminal
    // outside start and stop, both steps do nothing.
    clear_status();
    put((without_control_characters(text) + QLatin1Char('\n')).toUtf8());
    redraw();
}

void ProgressDisplay::redraw()
{
    if (!terminal_ || !active_)
        return;
    put(kClearLine + status_text().toUtf8());
}

void ProgressDisplay::clear_status()
{
    if (terminal_ && active_)
        put(kClearLine);
}

QString ProgressDisplay::status_text() const
{
    const qint64 elapsed = clock_.isValid() ? clock_.elapsed() : 0;
    QString left = QStringLiteral("--:--:--");
    // Time left is extrapolated linearly: at 25% after 60 s it is 60000 × 75 / 25 = 180000 ms,
    // shown as 00:03:00; at 0% no estimate is made.
    if (percentage_ > 0 && percentage_ < 100)
        left = clock_text(elapsed * (100 - percentage_) / percentage_);
    else if (percentage_ >= 100)
        left = clock_text(0);

    const QString head = QStringLiteral("%1%").arg(percentage_, 3);
    const QString tail =
        QStringLiteral("%1 transcurrido, quedan ~%2").arg(clock_text(elapsed), left);

    // Never as wide as the terminal: a wrapped line can no longer be redrawn in place.
    const int room = terminal_columns() - 1;
    // The 4 is the " [" and "] " around the bar. With 80 columns, room is 79; a 4-character head
    // and a 39-character tail leave 32, which is capped at 30.
    const int bar_width = qMin(kMaxBarWidth, room - int(head.size() + tail.size()) - 4);
    QString line;
    if (bar_width >= kMinBarWidth) {
        // Integer division: a 30-wide bar at 25% fills 7 cells.
        const int filled = bar_width * percentage_ / 100;
        line = head + QStringLiteral(" [") + QString(filled, QLatin1Char('#'))
               + QString(bar_width - filled, QLatin1Char('-')) + QStringLiteral("] ") + tail;
    } else {
        line = head + QLatin1Char(' ') + tail;
    }
    // The final cut keeps even the bar-less form within room, but never below 4 characters, so the
    // percentage always shows.
    return line.left(qMax(room, 4));
}

void ProgressDisplay::put(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream_);
    std::fflush(stream_);
}

}  // namespace vaskel::cli
