#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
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

// What the child's output pipe carries: standard error merged into standard output,
// or standard error alone (standard output then stays the caller's).
enum class ChildOutput { Merged, ErrorOnly };

// One run of the encoder program as a child process, owned by one thread, which
// starts it, reads it and waits for it. terminate() may be called from any other
// thread at any moment: it signals the child only while it has not been reaped, so
// a finished child's PID is never signalled.
//
// On Linux and macOS the child leads a process group of its own, and terminating or
// killing it reaches everything it started. On Linux it dies with the thread that
// started it (the parent-death signal), so a crash or a kill -9 of this program
// leaves no encoder running. Once the child has ended, whatever it left behind in
// its group is killed and the output is read only as far as it is already there:
// a grandchild holding the pipe open never keeps the reader waiting.
class EncoderProcess {
public:
    EncoderProcess();
    ~EncoderProcess();  // terminates and reaps a child that is still running
    EncoderProcess(const EncoderProcess &) = delete;
    EncoderProcess &operator=(const EncoderProcess &) = delete;

    // Starts `args` (program path first). Standard input reads from the null device.
    // Throws EngineError when the program cannot be started.
    void start(const QStringList &args, ChildOutput output, ChildKind kind = ChildKind::Encoding);
    void start_merged(const QStringList &args, ChildKind kind = ChildKind::Encoding)
    {
        start(args, ChildOutput::Merged, kind);
    }

    // From now on the child may run for at most `ms`; then it and its group are
    // killed at once and timed_out() turns true. For probes.
    void set_time_limit(int ms);
    bool timed_out() const;

    // Reads the next output line. A line ends at LF, CR or CR LF; invalid UTF-8 is
    // decoded leniently; a line is cut after 16384 bytes. Returns no value at the end
    // of the output.
    std::optional<QString> read_line();

    // Reads the output to its end and discards it.
    void drain();

    // Reads the output to its end, keeping its first `max_bytes` bytes.
    QByteArray read_all(int max_bytes);

    // Waits for the child to end and reaps it. Returns the exit status: the exit code,
    // or minus the signal number for a child ended by a signal.
    int wait();

    // Sends the termination signal to the child (and its group) unless it has already
    // been reaped or was never started; if it is still there 5 seconds later, it is
    // killed, also while it keeps writing. Thread-safe.
    void terminate();

    bool started() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The child a job runs at the moment, where the thread that may stop the job can
// reach it. Starting and publishing happen under the same lock as terminate(), so
// a stop either prevents the start or finds the child.
class ChildSlot {
public:
    // `running` is the job's running flag, which its stop clears before it calls
    // terminate().
    explicit ChildSlot(const std::atomic<bool> &running) : running_(running) {}
    ChildSlot(const ChildSlot &) = delete;
    ChildSlot &operator=(const ChildSlot &) = delete;

    // Starts `child` and publishes it, unless `running` has been cleared: then nothing
    // is started and the answer is false. Passes on what starting throws.
    bool start(EncoderProcess &child, const QStringList &args, ChildOutput output,
               ChildKind kind = ChildKind::Encoding);

    // Withdraws `child` if it is the one published; call before destroying it.
    void withdraw(EncoderProcess &child);

    // Terminates the published child, if any. Thread-safe.
    void terminate();

private:
    const std::atomic<bool> &running_;
    std::mutex lock_;
    EncoderProcess *child_ = nullptr;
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

}  // namespace vaskel
