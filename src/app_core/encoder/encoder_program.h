#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace vaskel {

// Path of the encoder program: "ffmpeg" in the application resource directory when
// it is there, otherwise the first one on PATH. Looked up anew on every call.
// Throws EncoderNotFoundError with a Spanish message when there is none.
QString locate_encoder();

// How a child is run. Encoding runs, the join and the audio probe run below normal
// priority on Windows; the duration probe does not. Linux and macOS pass no flags.
enum class ChildKind { Encoding, DurationProbe };

// One run of the encoder program as a child process, owned by one thread, which
// starts it, reads it and waits for it. terminate() may be called from any other
// thread at any moment: it signals the child only while it has not been reaped, so
// a finished child's PID is never signalled.
class EncoderProcess {
public:
    EncoderProcess();
    ~EncoderProcess();  // terminates and reaps a child that is still running
    EncoderProcess(const EncoderProcess &) = delete;
    EncoderProcess &operator=(const EncoderProcess &) = delete;

    // Starts `args` (program path first) with standard error merged into standard
    // output on one pipe. Throws EngineError when the program cannot be started.
    void start_merged(const QStringList &args, ChildKind kind = ChildKind::Encoding);

    // Reads the next output line. A line ends at LF, CR or CR LF; invalid UTF-8 is
    // decoded leniently. Returns no value at the end of the output.
    std::optional<QString> read_line();

    // Reads the output to its end and discards it.
    void drain();

    // Waits for the child to end and reaps it. Returns the exit status: the exit code,
    // or minus the signal number for a child ended by a signal.
    int wait();

    // Sends the termination signal to the child unless it has already been reaped or
    // was never started. Thread-safe.
    void terminate();

    bool started() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Output of a finished short run whose two streams were captured apart.
struct CapturedRun {
    QByteArray standard_output;
    QByteArray standard_error;
    int exit_status = 0;
};

// Runs `args` capturing standard output and standard error apart. With a time limit
// (milliseconds) the child is killed and reaped once it has passed, and no value is
// returned. Returns no value when the program cannot be started.
std::optional<CapturedRun> run_captured(const QStringList &args, std::optional<int> time_limit_ms,
                                        ChildKind kind);

// Runs `args` capturing standard error only; standard output stays the caller's.
// No time limit. Returns no value when the program cannot be started.
std::optional<QByteArray> run_capturing_stderr(const QStringList &args);

}  // namespace vaskel
