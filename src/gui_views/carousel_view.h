#pragma once

#include "gui_views/job_page.h"

#include <QStringList>

namespace vaskel {

class DragDropListWidget;
class FFmpegWorker;

// Builds an image carousel with an optional looping audio track into one transport
// stream file.
class CarouselView : public JobPage {
    Q_OBJECT
public:
    explicit CarouselView(QWidget *parent = nullptr);
    ~CarouselView() override;  // ends a running job, which removes its temporary files

    // The worker of the last job started; owned by the page.
    FFmpegWorker *worker = nullptr;
    QString audio_path;
    DragDropListWidget *img_list = nullptr;
    QLineEdit *audio_edit = nullptr;
    QPushButton *btn_create = nullptr;

public slots:
    void reset_ui() override;
    void add_image_items(const QStringList &files);
    void handle_files_dropped(const QStringList &files);
    void add_images();
    void remove_images();
    void set_audio_path(const QString &path);
    void browse_audio();
    void start_creation();
    void cancel_creation();
    void creation_finished(bool success, const QString &message);

protected:
    QPushButton *start_button() const override;
    QListWidget *entry_list() const override;
    QString save_dialog_title() const override;
    void forget_page_inputs() override;
    void duration_probed(quint64 ticket, bool known, double seconds) override;

private:
    void init_ui();

    quint64 audio_probe_ticket_ = 0;  // the probe of the chosen audio, 0 when answered
};

}  // namespace vaskel
