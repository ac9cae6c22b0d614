#pragma once

#include <QObject>

class QSocketNotifier;

namespace vaskel::cli {

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break and closing the console on
// Windows) into a Qt signal delivered in the thread that created this object, so
// that the tool can stop its worker and clean up instead of dying with a child
// encoder and a temporary directory left behind. Only one instance may exist.
class InterruptSignals : public QObject {
    Q_OBJECT
public:
    explicit InterruptSignals(QObject *parent = nullptr);
    ~InterruptSignals() override;

    // Whether a request arrived, also while no event loop was running (the carousel
    // standardises its images before any loop runs).
    static bool received();

signals:
    // Emitted once per request, from the event loop.
    void interrupted();

private:
    Q_INVOKABLE void deliver();

#ifndef Q_OS_WIN
    QSocketNotifier *notifier_ = nullptr;
#endif
};

}  // namespace vaskel::cli
