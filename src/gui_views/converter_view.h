#pragma once

#include "gui_views/job_page.h"

#include <QStringList>

namespace vaskel {

struct ProgrammeLength;
class DragDropListWidget;
class SequenceWorker;

// Turns an ordered list of videos and still images into one transport stream file.
class ConverterView : public JobPage {
    Q_OBJECT
public:
    explicit ConverterView(QWidget *parent = nullptr);

    // The worker of the last job started; owned by the page.
    SequenceWorker *worker = nullptr;
    DragDropListWidget *file_list = nullptr;
    QPushButton *btn_convert = nullptr;
    // The programme's total length: videos' durations plus images times dur_value.
    QLabel *lbl_total_length = nullptr;

public slots:
    void reset_ui() override;
    void add_files_list(const QStringList &files);
    void add_files();
    void move_up();
    void move_down();
    void remove_file();
    void start_conversion();
    void cancel_conversion();
    void conversion_finished(bool success, const QString &message);

protected:
    QPushButton *start_button() const override;
    QListWidget *entry_list() const override;
    QString save_dialog_title() const override;
    void duration_changed() override;
    void duration_probed(quint64 ticket, bool known, double seconds) override;

private:
    void init_ui();
    ProgrammeLength programme_length() const;
    void update_total_length();
    // Removes entries, dropping the probes they still wait for.
    void discard_entries(const QList<QListWidgetItem *> &items);
};

// The proposed output beside the first entry: its directory, then "Video01.ts",
// with forward slashes only.
QString proposed_output_path(const QString &first_entry);

}  // namespace vaskel
