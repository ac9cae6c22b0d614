#pragma once

// Helpers for driving the job pages in tests: reading the coloured log back,
// dropping files on a list, and catching Qt warnings. Header-only because the
// shared support library does not link the widget module.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QListWidget>
#include <QMimeData>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>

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

// Drags the entry of row `from` with the mouse and drops it on the lower half of row
// `onto`, as a user reorders a list; returns whether a drag took place. The list's
// window must be shown. Qt runs the drag in a loop of its own, so the rest of the
// gesture is sent from a timer once that loop is running.
inline bool drag_row(QListWidget *list, int from, int onto)
{
    QWidget *viewport = list->viewport();
    QWindow *window = viewport->window()->windowHandle();
    const auto in_window = [viewport](const QPoint &p) {
        return viewport->mapTo(viewport->window(), p);
    };
    const QPoint start = in_window(list->visualItemRect(list->item(from)).center());
    const QRect target = list->visualItemRect(list->item(onto));
    const QPoint end = in_window(QPoint(target.center().x(), target.bottom() - 2));

    bool dropped = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!list->findChild<QDrag *>())
            return;
        poll.stop();
        QTest::mouseMove(window, end - QPoint(0, 4));
        QTest::mouseMove(window, end);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
        dropped = true;
    });
    poll.start();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    const int step = QApplication::startDragDistance() + 5;
    QTest::mouseMove(window, start + QPoint(0, step));
    QTest::mouseMove(window, start + QPoint(0, 2 * step));  // the drag runs in here
    poll.stop();
    return dropped;
}

// How long the GUI thread goes without answering because of work on it: each pass of
// its event loop (from waking until it waits again) is timed, and so is each call
// made through call(). Time the thread spends asleep in its loop does not count: on
// a loaded machine a sleeping thread may wake late through no fault of the program.
// A timer keeps the loop turning every 10 ms. Wait with wait_until(), a real event
// loop; QTest::qWait polls and sleeps outside the loop, where no pass is seen.
class EventLoopWatch {
public:
    EventLoopWatch()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &context_, [this] {
            if (!in_pass_) {
                in_pass_ = true;
                pass_.start();
            }
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context_, [this] {
            if (in_pass_) {
                in_pass_ = false;
                note(pass_.elapsed());
            }
        });
        ticker_.setInterval(10);
        ticker_.start();
    }

    template <class Call> void call(Call &&work)
    {
        QElapsedTimer clock;
        clock.start();
        work();
        note(clock.elapsed());
    }

    // Runs the event loop until `condition` holds, checked every 20 ms; false when
    // `timeout_ms` passed first.
    bool wait_until(const std::function<bool()> &condition, int timeout_ms)
    {
        QEventLoop loop;
        QTimer check;
        check.setInterval(20);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (condition())
                loop.quit();
        });
        QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
        check.start();
        if (!condition())
            loop.exec();
        return condition();
    }

    qint64 longest_ms() const { return longest_; }

private:
    void note(qint64 ms) { longest_ = qMax(longest_, ms); }

    QObject context_;
    QTimer ticker_;
    QElapsedTimer pass_;
    bool in_pass_ = false;
    qint64 longest_ = 0;
};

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

// A stand-in for the desktop's opener on PATH that records how it was called and
// ends with `exit_status` (3 is what xdg-open says when it finds no application).
struct RecordingOpener {
    QTemporaryDir bin;
    QString record;
    QByteArray saved_path = qgetenv("PATH");

    explicit RecordingOpener(const QString &record_file, int exit_status = 0) : record(record_file)
    {
        QFile script(bin.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$#\" > \"$VASKEL_OPEN_RECORD.tmp\"\n"
                     "printf '%s' \"$1\" >> \"$VASKEL_OPEN_RECORD.tmp\"\n"
                     "mv \"$VASKEL_OPEN_RECORD.tmp\" \"$VASKEL_OPEN_RECORD\"\n"
                     "exit "
                     + QByteArray::number(exit_status) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VASKEL_OPEN_RECORD", record.toLocal8Bit());
        qputenv("PATH", bin.path().toLocal8Bit() + ":" + saved_path);
    }
    ~RecordingOpener() { qputenv("PATH", saved_path); }

    // "count\nfirst argument", once the opener has run.
    QString recorded() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLocal8Bit(file.readAll());
    }
    void forget() { QFile::remove(record); }
};

// Entries of a directory, without "." and "..".
inline QStringList dir_entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                | QDir::NoDotAndDotDot);
}

}  // namespace testsupport
