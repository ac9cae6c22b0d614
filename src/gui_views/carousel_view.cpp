/*
 * A page that builds an image carousel with an optional audio track from a reorderable image list,
 * a per-image duration, an audio path and an output path. Dropped or browsed files fill the list
 * and the audio field, and the chosen audio's duration is fetched in the background through a
 * ticket that later answers must match. Starting checks the inputs, the broadcast settings and any
 * existing output, then hands a CarouselJob to an FFmpegWorker. The worker's signals reach the
 * page through queued connections until its finished signal ends the job through the shared
 * JobPage handling.
 */
#include "gui_views/carousel_view.h"

#include "app_core/ffmpeg_processor/duration_probe_queue.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "gui_views/dialog_folders.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/icon_helper.h"
#include "gui_views/progress_ring.h"
#include "gui_views/theme.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QVBoxLayout>

namespace vaskel {

namespace {

const QStringList kImageExtensions{QStringLiteral(".png"), QStringLiteral(".jpg"),
                                   QStringLiteral(".jpeg")};
const QStringList kAudioExtensions{QStringLiteral(".mp3"), QStringLiteral(".wav"),
                                   QStringLiteral(".aac"), QStringLiteral(".ogg")};

}  // namespace

CarouselView::CarouselView(QWidget *parent) : JobPage(parent)
{
    init_ui();
}

// The worker removes the job's files when it ends.
CarouselView::~CarouselView()
{
    stop_and_wait_worker();
}

void CarouselView::init_ui()
{
    QVBoxLayout *layout = create_page_layout();

    // The title and the format hint share a row, leaving the height to the list.
    auto *title_row = new QHBoxLayout();
    title_row->addWidget(new QLabel(QStringLiteral("Imágenes (Orden de aparición):"), this));
    auto *hint = new QLabel(
        QStringLiteral("<i>Formato recomendado: 1920x1080 (16:9) para evitar bordes negros.</i>"),
        this);
    hint->setStyleSheet(theme::hint_label_style());
    title_row->addWidget(hint);
    title_row->addStretch();
    layout->addLayout(title_row);

    auto *image_row = new QHBoxLayout();
    // The list accepts audio extensions as well as image ones, so that an audio file dropped on it
    // reaches handle_files_dropped and becomes the audio track instead of an entry.
    img_list = new DragDropListWidget(this, kImageExtensions + kAudioExtensions);
    setup_entry_list(img_list);
    connect(img_list, &DragDropListWidget::filesDropped, this, &CarouselView::handle_files_dropped);
    connect(img_list, &DragDropListWidget::delete_pressed, this, &CarouselView::remove_images);
    image_row->addWidget(img_list);

    auto *column = new QVBoxLayout();
    column->setSpacing(8);
    auto *btn_add = new QPushButton(QStringLiteral(" Añadir\nImágenes"), this);
    btn_add->setIcon(icon(QStringLiteral("mdi.plus"), theme::kIconOnLight));
    btn_add->setIconSize(theme::kButtonIconSize);
    btn_add->setStyleSheet(theme::secondary_button_style(QStringLiteral("8px 12px")));
    connect(btn_add, &QPushButton::clicked, this, &CarouselView::add_images);
    column->addWidget(btn_add);
    auto *btn_remove = new QPushButton(QStringLiteral(" Quitar\nSelección"), this);
    btn_remove->setIcon(icon(QStringLiteral("mdi.delete"), theme::kIconOnLight));
    btn_remove->setIconSize(theme::kButtonIconSize);
    btn_remove->setStyleSheet(theme::secondary_button_style(QStringLiteral("8px 12px")));
    connect(btn_remove, &QPushButton::clicked, this, &CarouselView::remove_images);
    column->addWidget(btn_remove);
    column->addStretch();
    image_row->addLayout(column);
    layout->addLayout(image_row);
    // The add and remove buttons are passed to add_inputs along with the page's other inputs.
    add_inputs({btn_add, btn_remove});

    add_duration_row(layout, QStringLiteral(" Duración por imagen (seg):"));

    const PathRow audio_row = add_path_row(layout, QStringLiteral("Audio:"),
                                           QStringLiteral("Arrastra un audio o búscalo..."));
    audio_edit = audio_row.edit;
    connect(audio_row.browse, &QPushButton::clicked, this, &CarouselView::browse_audio);

    // The create button is built before add_lower_part, and btn_cancel is connected only after
    // that call.
    btn_create = new QPushButton(QStringLiteral(" Crear Carrusel .TS"), this);
    btn_create->setIcon(icon(QStringLiteral("mdi.view-carousel"), theme::kIconOnDark));
    connect(btn_create, &QPushButton::clicked, this, &CarouselView::start_creation);
    add_lower_part(layout, QStringLiteral("Salida:"));
    connect(btn_cancel, &QPushButton::clicked, this, &CarouselView::cancel_creation);
}

QPushButton *CarouselView::start_button() const
{
    return btn_create;
}

QListWidget *CarouselView::entry_list() const
{
    return img_list;
}

QString CarouselView::save_dialog_title() const
{
    return QStringLiteral("Guardar Carrusel .TS");
}

void CarouselView::add_image_items(const QStringList &files)
{
    for (const QString &path : files) {
        auto *item = new QListWidgetItem(icon(QStringLiteral("mdi.image"), theme::kIconOnLight),
                                         QFileInfo(path).fileName());
        // The row shows only the file name, so the full path is kept in Qt::UserRole.
        item->setData(Qt::UserRole, path);
        img_list->addItem(item);
    }
}

void CarouselView::handle_files_dropped(const QStringList &files)
{
    QStringList images;
    QString audio;
    // Each path is routed by its extension: images are collected for the list, and a path with
    // neither kind of extension is skipped.
    for (const QString &path : files) {
        const QString extension = extension_of(path);
        if (kImageExtensions.contains(extension))
            images << path;
        else if (kAudioExtensions.contains(extension))
            audio = path;
    }
    if (!images.isEmpty())
        add_image_items(images);
    if (!audio.isEmpty())
        set_audio_path(audio);
}

void CarouselView::add_images()
{
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Seleccionar Imágenes"),
                                      dialog_folders::last_folder(dialog_folders::kImages),
                                      QStringLiteral("Imágenes (*.png *.jpg *.jpeg)"));
    if (files.isEmpty())
        return;
    dialog_folders::remember(dialog_folders::kImages, files.front());
    add_image_items(files);
}

void CarouselView::remove_images()
{
    // Each item's row is looked up at the moment it is taken, so removing earlier rows cannot make
    // a later removal hit the wrong item.
    for (QListWidgetItem *item : img_list->selectedItems())
        delete img_list->takeItem(img_list->row(item));
}

// The audio shows its name at once; the duration suffix follows when the background
// probe answers, unless another audio was chosen meanwhile.
void CarouselView::set_audio_path(const QString &path)
{
    // A probe still pending for the previous audio is cancelled. Resetting the ticket to 0 makes
    // duration_probed ignore any late answer to it.
    if (audio_probe_ticket_ != 0)
        probes()->cancel(audio_probe_ticket_);
    audio_probe_ticket_ = 0;
    // An empty path clears both the stored path and the field; forget_page_inputs relies on this
    // to drop the audio.
    if (path.isEmpty()) {
        audio_path.clear();
        audio_edit->clear();
        return;
    }
    audio_path = path;
    audio_edit->setText(QFileInfo(path).fileName());
    audio_probe_ticket_ = probes()->enqueue(path);
}

void CarouselView::duration_probed(quint64 ticket, bool known, double seconds)
{
    // A ticket of 0 never matches an outstanding probe, and an answer meant for an audio that has
    // since been replaced carries an older ticket, so both are dropped.
    if (ticket == 0 || ticket != audio_probe_ticket_)
        return;
    audio_probe_ticket_ = 0;
    // When the probe could not read a duration, duration_suffix receives nullopt instead of the
    // seconds.
    audio_edit->setText(QFileInfo(audio_path).fileName()
                        + duration_suffix(known ? std::optional<double>(seconds) : std::nullopt));
}

void CarouselView::browse_audio()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Seleccionar Audio"),
                                     dialog_folders::last_folder(dialog_folders::kAudio),
                                     QStringLiteral("Audio (*.mp3 *.wav *.aac *.ogg)"));
    if (path.isEmpty())
        return;
    dialog_folders::remember(dialog_folders::kAudio, path);
    set_audio_path(path);
}

void CarouselView::start_creation()
{
    // While a job is running, a second click does nothing.
    if (job_running())
        return;
    const QStringList images = entry_paths();
    const QString audio = audio_path;
    const QString output = output_edit->text();
    const int seconds_per_image = dur_value;

    clear_for_start();
    // Missing images or a missing output stop the start here with a logged error, before the
    // broadcast settings are checked.
    if (images.isEmpty() || output.isEmpty()) {
        update_log(QStringLiteral("Error: Faltan imágenes o archivo de salida."));
        return;
    }
    const std::optional<BroadcastSettings> broadcast =
        check_before_start(output, audio.isEmpty() ? images : images + QStringList{audio});
    if (!broadcast)
        return;
    // Whether the output exists is recorded before the overwrite question. If the user agreed to
    // replace an existing file, the job may replace it; if there was none, the job is told to keep
    // a file that appears later.
    const bool asked = QFileInfo::exists(output);
    if (!confirm_overwrite(output)) {
        update_log(QStringLiteral("Creación cancelada: el archivo de salida ya existe y se "
                                  "decidió no sobrescribir."));
        return;
    }
    if (audio.isEmpty())
        update_log(
            QStringLiteral("Aviso: No se seleccionó audio. El carrusel se creará sin sonido."));

    // The worker standardises the images, writes the carousel list and builds the
    // command in its own thread, logging as it goes, and removes the job's files
    // before its `finished`. So the ring, the clock and Cancelar are there at once.
    CarouselJob job;
    job.images = images;
    job.audio = audio;
    job.output = output;
    job.seconds_per_image = seconds_per_image;
    job.existing_output = asked ? ExistingOutput::Replace : ExistingOutput::Keep;
    job.broadcast = *broadcast;
    // The expected length for the job clock comes from the job itself, cast from total_duration to
    // qint64.
    enter_running_state(output, static_cast<qint64>(job.total_duration()));

    // adopt_worker gives the page ownership of the new worker before any signal is connected.
    worker = adopt_worker(new FFmpegWorker(job));
    // Every connection is queued because the worker runs in its own thread. Both log and progress
    // text go to update_log.
    connect(worker, &FFmpegWorker::log, this, &CarouselView::update_log, Qt::QueuedConnection);
    connect(worker, &FFmpegWorker::progress, this, &CarouselView::update_log, Qt::QueuedConnection);
    // Each percentage moves the ring and also updates the job time.
    connect(worker, &FFmpegWorker::percentage, progress_ring, &ProgressRing::setValue,
            Qt::QueuedConnection);
    connect(worker, &FFmpegWorker::percentage, this, &CarouselView::update_job_time,
            Qt::QueuedConnection);
    connect(worker, &FFmpegWorker::finished, this, &CarouselView::creation_finished,
            Qt::QueuedConnection);
    worker->start();
}

void CarouselView::cancel_creation()
{
    cancel_job();
}

void CarouselView::creation_finished(bool success, const QString &message)
{
    finish_job(success, message);
}

void CarouselView::reset_ui()
{
    reset_common();
}

void CarouselView::forget_page_inputs()
{
    // Passing an empty path cancels any pending audio probe and clears the audio field.
    set_audio_path(QString());
}

}  // namespace vaskel
