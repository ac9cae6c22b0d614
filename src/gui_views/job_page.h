#pragma once

#include "app_core/jobs/job_worker.h"
#include "app_core/settings/broadcast_settings.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;
class QTimer;
class QVBoxLayout;

namespace vaskel {

class DragDropListWidget;
class DurationProbeQueue;
class ProgressRing;

// The output name the pages propose.
inline const QString kProposedOutputName = QStringLiteral("Video01.ts");

// " (hh:mm:ss)" from an hour on, " (mm:ss)" below, each number with at least two
// digits; empty without a duration.
QString duration_suffix(std::optional<double> seconds);

// What the converter and carousel pages do alike: the stepper, output, log, ring,
// result and start rows, the coloured log, the overwrite question, cancelling, the
// common end-of-job steps, the result actions and the common reset. A page runs at
// most one job at a time; its worker is owned here so that destroying the page
// stops the job and waits for it.
//
// The GUI thread only ever does short work here: durations are probed in the
// background (`probes()`), and the job's result belongs to the job: the output path
// is taken when the job starts, so neither a reset of the page nor an edited output
// field can send the result buttons elsewhere.
class JobPage : public QWidget {
    Q_OBJECT
public:
    ~JobPage() override;

    int dur_value = 5;
    QPushButton *btn_dur_minus = nullptr;
    QPushButton *btn_dur_plus = nullptr;
    QLabel *lbl_dur_value = nullptr;
    QLineEdit *output_edit = nullptr;
    QPushButton *btn_browse_output = nullptr;
    QTextEdit *log_text = nullptr;
    ProgressRing *progress_ring = nullptr;
    QLabel *lbl_job_time = nullptr;  // elapsed and remaining time, under the ring
    QPushButton *btn_open_result = nullptr;
    QPushButton *btn_play_result = nullptr;
    QHBoxLayout *action_layout = nullptr;
    QPushButton *btn_cancel = nullptr;

    // From the start of a job until its end has been handled.
    bool job_running() const { return job_running_; }
    // The output of the last job started, absolute; empty before the first job.
    QString job_output() const { return job_output_; }

    // For closing the window during a job: stops the running job without a word.
    // The job's end still arrives later and removes its files, as for a cancel.
    void abandon_job();

public slots:
    virtual void reset_ui() = 0;
    void decrease_duration();
    void increase_duration();
    void browse_output();
    void update_log(const QString &text);
    void open_result();
    void play_result();

protected:
    explicit JobPage(QWidget *parent = nullptr);

    // The page's own parts, used by the common steps.
    virtual QPushButton *start_button() const = 0;
    virtual QListWidget *entry_list() const = 0;
    virtual QString save_dialog_title() const = 0;
    // Called by the common reset right after the entry list is emptied.
    virtual void forget_page_inputs() {}
    // Called whenever dur_value changes.
    virtual void duration_changed() {}
    // The answer of a background probe that the page asked for with probes().
    virtual void duration_probed(quint64 ticket, bool known, double seconds);

    // Layout pieces, in the order a page's init_ui places them.
    QVBoxLayout *create_page_layout();
    QHBoxLayout *add_duration_row(QVBoxLayout *layout, const QString &label_text);
    void add_lower_part(QVBoxLayout *layout, const QString &output_label_text);
    // A caption, a read-only path field and a " Buscar" button to choose the path.
    struct PathRow {
        QLineEdit *edit;
        QPushButton *browse;
    };
    PathRow add_path_row(QVBoxLayout *layout, const QString &label_text,
                         const QString &placeholder);
    // Sets up an entry list: drag reordering, several entries selected at once, the
    // Delete key wired to `remove`, and room for its rows.
    void setup_entry_list(DragDropListWidget *list);

    // Inputs are disabled while a job runs and enabled again when it has ended.
    void add_inputs(const QList<QWidget *> &widgets);

    // The entries' full paths, in list order.
    QStringList entry_paths() const;

    // Background duration probes; answers come to duration_probed().
    DurationProbeQueue *probes() const { return probes_; }

    // Clears the log and hides the result buttons: the first step of every start.
    void clear_for_start();
    // What a start settles before it asks anything: an output that cannot be one (one
    // of `inputs`, a missing folder, ...) and refused broadcast settings are said in
    // the log, and no value comes back: answering "Sí" must never destroy a source.
    // Otherwise the settings the job runs with.
    std::optional<BroadcastSettings> check_before_start(const QString &output,
                                                        const QStringList &inputs);
    // Whether the job may write to `output_path`: asks only when something is there.
    bool confirm_overwrite(const QString &output_path);
    // Running controls, inputs disabled, the ring and the clock started. The job's
    // output is kept from here on; `expected_seconds` is the job's length when the
    // page knows it.
    void enter_running_state(const QString &output_path,
                             std::optional<qint64> expected_seconds = std::nullopt);
    void enter_idle_controls();

    // Takes ownership of a new job's worker; the previous one has already finished.
    template <class Worker> Worker *adopt_worker(Worker *worker)
    {
        worker_.reset(worker);
        return worker;
    }
    bool worker_running() const;
    // Stops a running worker and waits until its thread and child have ended.
    void stop_and_wait_worker();

    void cancel_job();
    void finish_job(bool success, const QString &message);
    void reset_common();

protected slots:
    // Connected to the worker's percentage: keeps the time under the ring current.
    void update_job_time(int percent);

private:
    void set_inputs_enabled(bool enabled);
    void show_job_time();
    void on_probed(quint64 ticket, const QString &path, bool known, double seconds);
    void log_output_summary(bool known, double seconds);

    std::unique_ptr<JobWorker> worker_;
    bool job_running_ = false;
    QList<QWidget *> inputs_;
    DurationProbeQueue *probes_ = nullptr;

    QString job_output_;
    std::optional<qint64> job_expected_seconds_;
    quint64 summary_ticket_ = 0;  // the probe of a finished job's output, 0 when none
    QElapsedTimer job_clock_;
    QTimer *job_time_timer_ = nullptr;
    int job_percent_ = 0;
};

}  // namespace vaskel
