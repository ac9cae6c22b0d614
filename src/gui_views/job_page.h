#pragma once

#include "app_core/jobs/job_worker.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace vaskel {

class ProgressRing;

// " (hh:mm:ss)" from an hour on, " (mm:ss)" below, each number with at least two
// digits; empty without a duration.
QString duration_suffix(std::optional<double> seconds);

// The file's base name followed by the duration suffix of its probed length.
QString media_label(const QString &path);

// What the converter and carousel pages do alike: the stepper, output, log, ring,
// result and start rows, the coloured log, the overwrite question, cancelling, the
// common end-of-job steps, the result actions and the common reset. A page runs at
// most one job at a time; its worker is owned here so that destroying the page
// stops the job and waits for it.
class JobPage : public QWidget {
    Q_OBJECT
public:
    ~JobPage() override;

    int dur_value = 5;
    QPushButton *btn_dur_minus = nullptr;
    QPushButton *btn_dur_plus = nullptr;
    QLabel *lbl_dur_value = nullptr;
    QLineEdit *output_edit = nullptr;
    QTextEdit *log_text = nullptr;
    ProgressRing *progress_ring = nullptr;
    QPushButton *btn_open_result = nullptr;
    QPushButton *btn_play_result = nullptr;
    QHBoxLayout *action_layout = nullptr;
    QPushButton *btn_cancel = nullptr;

    // From the start of a job until its end has been handled.
    bool job_running() const { return job_running_; }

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

    // Layout pieces, in the order a page's init_ui places them.
    QVBoxLayout *create_page_layout();
    void add_duration_row(QVBoxLayout *layout, const QString &label_text);
    void add_lower_part(QVBoxLayout *layout, const QString &output_label_text);
    // A caption, a read-only path field and a " Buscar" button to choose the path.
    struct PathRow {
        QLineEdit *edit;
        QPushButton *browse;
    };
    PathRow add_path_row(QVBoxLayout *layout, const QString &label_text,
                         const QString &placeholder);

    // The entries' full paths, in list order.
    QStringList entry_paths() const;

    // Clears the log and hides the result buttons: the first step of every start.
    void clear_for_start();
    // Whether the job may write to `output_path`: asks only when something is there.
    bool confirm_overwrite(const QString &output_path);
    void enter_running_state();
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

private:
    std::unique_ptr<JobWorker> worker_;
    bool job_running_ = false;
};

}  // namespace vaskel
