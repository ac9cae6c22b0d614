#pragma once

#include "app_core/encoder/encoder_program.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

namespace vaskel {

// The thread of one job that runs the encoder program. It owns what stopping needs:
// the running flag and the child now running (an encode or a probe), which stop()
// reaches from the GUI thread. A worker writes its run as run_job() and starts its children
// with run_child(); the base emits the outcome as the run's one `finished`, always
// last, and a failure that follows a stop as "Proceso cancelado por el usuario.".
class JobWorker : public QThread {
    Q_OBJECT
public:
    ~JobWorker() override;

    // Called from the GUI thread at any moment: clears the running flag and
    // terminates the child if one has been started. Neither waits nor emits.
    void stop();

    // Stops a run still going and waits until the thread, and with it the child,
    // has ended. Every concrete worker calls it first in its destructor, while the
    // members its run uses still exist; the base destructor calls it again.
    void stop_and_wait();

signals:
    void finished(bool success, const QString &message);

protected:
    explicit JobWorker(QObject *parent = nullptr);

    struct Outcome {
        bool success;
        QString message;
    };

    // The job's steps, in the worker's thread. Returns the outcome; throws nothing.
    virtual Outcome run_job() = 0;

    // Emits run_job()'s outcome on `finished`.
    void run() override;

    // Starts `command` as the job's child (standard error merged into standard
    // output), hands each output line, stripped of surrounding white space, to
    // `on_line`, and waits for the child; returns its exit status. With no `on_line`
    // the output is read to its end and discarded. Throws EngineError when a stop has
    // come before the start, which is then refused, and passes on what starting,
    // reading or `on_line` throws. The child has been reaped when this returns or
    // throws.
    int run_child(const QStringList &command,
                  const std::function<void(const QString &line)> &on_line = {});

    // Where a probe run for the job goes, so that stop() ends it as it ends an
    // encode (MediaProcessor::probe_streams).
    ChildSlot *child_slot() { return &process_; }

    std::atomic<bool> _is_running{true};

private:
    ChildSlot process_{_is_running};  // the child now running, for stop()
};

}  // namespace vaskel
