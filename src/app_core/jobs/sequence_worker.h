#pragma once

#include "app_core/encoder/encoder_program.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

namespace vaskel {

// Turns an ordered list of videos and still images into one transport stream in
// its own thread: one segment per item, then a join by stream copy. Reports a
// percentage on `progress`, its own log texts on `log` and exactly one
// `finished(success, message)` per run. Its temporary directory is removed after
// `finished`, whatever the outcome.
class SequenceWorker : public QThread {
    Q_OBJECT
public:
    SequenceWorker(const QStringList &input_items, const QString &output_file,
                   int image_duration = 5, QObject *parent = nullptr);
    ~SequenceWorker() override;  // stops a run still going and waits for the thread

    // Called from the GUI thread at any moment; neither waits nor emits.
    void stop();

    const QStringList input_items;
    const QString output_file;
    const int image_duration;

signals:
    void progress(int value);
    void log(const QString &text);
    void finished(bool success, const QString &message);

protected:
    void run() override;

private:
    struct Outcome {
        bool success;
        QString message;
    };
    // Steps 1 to 4 of a run; every child has been reaped when this returns. Throws
    // on the first failure. `temp_dir` receives the directory as soon as it exists.
    Outcome _run_items(QString &temp_dir);
    // Encodes one item into `segment`, reporting its share of the percentage.
    void _encode_item(int i, const QString &item, const QString &segment, const QString &temp_dir,
                      QString &encoder);
    void _join(const QString &encoder, const QString &temp_dir, const QStringList &segments);

    std::atomic<bool> _is_running{true};
    std::mutex process_lock;  // guards `process` between run() and stop()
    EncoderProcess *process = nullptr;
};

}  // namespace vaskel
