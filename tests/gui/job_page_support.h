#pragma once

// Helpers for driving the job pages in tests: reading the coloured log back,
// dropping files on a list, and catching Qt warnings. Header-only because the
// shared support library does not link the widget module.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>

namespace testsupport {

// One paragraph of the log: its text (line breaks inside it as "\n"), and the
// colour, weight and pixel size of its first non-blank fragment.
struct LogLine {
    QString text;
    QString colour;
    bool bold = false;
    int pixel_size = -1;
};

inline QList<LogLine> log_lines(const QTextEdit *log)
{
    QList<LogLine> lines;
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        LogLine line;
        line.text = block.text().replace(QChar(0x2028), QLatin1Char('\n'));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().trimmed().isEmpty())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            line.colour = format.foreground().color().name();
            line.bold = format.fontWeight() >= QFont::Bold;
            line.pixel_size = format.hasProperty(QTextFormat::FontPixelSize)
                                  ? format.intProperty(QTextFormat::FontPixelSize)
                                  : -1;
            break;
        }
        lines << line;
    }
    return lines;
}

// The log's lines whose text contains `needle`.
inline QList<LogLine> lines_containing(const QTextEdit *log, const QString &needle)
{
    QList<LogLine> found;
    for (const LogLine &line : log_lines(log))
        if (line.text.contains(needle))
            found << line;
    return found;
}

// The whole log as plain text.
inline QString log_text_of(const QTextEdit *log)
{
    return log->toPlainText().replace(QChar(0x2028), QLatin1Char('\n'));
}

// Sends a drag and a drop of `urls`, as a file manager would, onto a list's viewport.
inline void drop_urls(QWidget *list_viewport, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint where = list_viewport->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list_viewport, &enter);
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list_viewport, &drop);
}

// Collects every Qt warning and critical message while it lives.
class WarningCatcher {
public:
    WarningCatcher()
    {
        QMutexLocker lock(&mutex());
        caught().clear();
        previous() = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher() { qInstallMessageHandler(previous()); }
    QStringList messages() const
    {
        QMutexLocker lock(&mutex());
        return caught();
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &caught()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            QMutexLocker lock(&mutex());
            caught() << text;
        }
        if (previous())
            previous()(type, context, text);
    }
};

// Entries of a directory, without "." and "..".
inline QStringList dir_entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                | QDir::NoDotAndDotDot);
}

}  // namespace testsupport
