/*
 * A page that turns an ordered list of videos and images into one transport stream, plus
 * proposed_output_path, which suggests an output file beside the first entry. Each list entry
 * carries its path, the ticket of its pending duration probe and the probed seconds in item data
 * roles. duration_probed fills these in as answers arrive, and programme_length reads them to show
 * the total length. Starting a conversion checks the inputs, the settings and any existing output,
 * then creates a SequenceWorker whose queued signals drive the ring, the log, the clock and the
 * finish.
 */
#include "gui_views/converter_view.h"

#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/duration_probe_queue.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/jobs/sequence_worker.h"
#include "gui_views/dialog_folders.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/icon_helper.h"
#include "gui_views/progress_ring.h"
#include "gui_views/progress_texts.h"
#include "gui_views/theme.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace vaskel {

namespace {

// Besides its path (Qt::UserRole), an entry keeps the ticket of the duration probe
// it waits for (0 once answered, and for images) and the probed seconds, if any.
constexpr int kProbeTicketRole = Qt::UserRole + 1;
// An invalid value in this role, once the ticket is 0, means the probe could not read a duration.
constexpr int kSecondsRole = Qt::UserRole + 2;

bool is_separator(QChar c)
{
#ifdef Q_OS_WIN
    // On Windows both slash kinds separate components, so "C:\\clips\\a.mp4" is split at its last
    // backslash.
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

}  // namespace

QString proposed_output_path(const QString &first_entry)
{
    int cut = first_entry.size();
    // The scan goes back to the last separator, and cut ends up just past it. With no separator,
    // as in "a.mp4", cut reaches 0 and dir is empty.
    while (cut > 0 && !is_separator(first_entry.at(cut - 1)))
        --cut;
    QString dir = first_entry.left(cut);
    // Trailing separators go, unless the directory is the root itself.
    int end = dir.size();
    while (end > 0 && is_separator(dir.at(end - 1)))
        --end;
    // The end > 0 guard keeps a root "/" whole: "/a.mp4" gives dir "/", which already ends in a
    // separator, so the result is "/" followed by the name. "/v//a.mp4" trims to "/v" and becomes
    // "/v/" followed by the name.
    if (end > 0)
        dir.truncate(end);
    QString result;
    if (dir.isEmpty())
        result = kProposedOutputName;
    else if (is_separator(dir.back()))
        result = dir + kProposedOutputName;
    else
        result = dir + QLatin1Char('/') + kProposedOutputName;
    // Windows paths are normalised last, so "C:\\clips\\a.mp4" yields "C:/clips/" followed by
    // kProposedOutputName.
    return result.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

ConverterView::ConverterView(QWidget *parent) : JobPage(parent)
{
    init_ui();
}

void ConverterView::init_ui()
{
    QVBoxLayout *layout = create_page_layout();

    layout->addWidget(new QLabel(QStringLiteral("Archivos:"), this));
    file_list = new DragDropListWidget(
        this, {QStringLiteral(".mp4"), QStringLiteral(".avi"), QStringLiteral(".mkv"),
               QStringLiteral(".mov"), QStringLiteral(".ts"), QStringLiteral(".jpg"),
               QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".bmp")});
    setup_entry_list(file_list);
    connect(file_list, &DragDropListWidget::filesDropped, this, &ConverterView::add_files_list);
    connect(file_list, &DragDropListWidget::delete_pressed, this, &ConverterView::remove_file);
    // Moving an entry takes and reinserts it, which also emits rowsRemoved and rowsInserted, so
    // moves, additions and removals all recompute the total.
    connect(file_list->model(), &QAbstractItemModel::rowsInserted, this,
            &ConverterView::update_total_length);
    connect(file_list->model(), &QAbstractItemModel::rowsRemoved, this,
            &ConverterView::update_total_length);
    // The list's buttons stand in a column on its right, as on the carousel page, so
    // that the list and the log keep the height.
    auto *list_row = new QHBoxLayout();
    list_row->addWidget(file_list);
    auto *controls = new QVBoxLayout();
    controls->setSpacing(8);
    // Each row of this table becomes one button with its label, icon and slot.
    const struct {
        const char *text;
        const char *icon_name;
        void (ConverterView::*slot)();
    } buttons[] = {
        {" Añadir", "mdi.plus", &ConverterView::add_files},
        {" Subir", "mdi.chevron-up", &ConverterView::move_up},
        {" Bajar", "mdi.chevron-down", &ConverterView::move_down},
        {" Borrar", "mdi.delete", &ConverterView::remove_file},
    };
    for (const auto &row : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(row.text), this);
        button->setIcon(icon(QString::fromLatin1(row.icon_name), theme::kIconOnLight));
        button->setIconSize(theme::kButtonIconSize);
        button->setStyleSheet(theme::secondary_button_style(QStringLiteral("6px 14px")));
        connect(button, &QPushButton::clicked, this, row.slot);
        controls->addWidget(button);
        add_inputs({button});
    }
    controls->addStretch();
    list_row->addLayout(controls);
    layout->addLayout(list_row);

    QHBoxLayout *duration_row =
        add_duration_row(layout, QStringLiteral(" Duración imágenes (seg):"));
    lbl_total_length = new QLabel(this);
    duration_row->addWidget(lbl_total_length);
    // This fills the label once for the empty list. update_total_length checks the pointer because
    // it is connected before the label exists.
    update_total_length();

    btn_convert = new QPushButton(QStringLiteral(" Convertir a .TS"), this);
    btn_convert->setIcon(icon(QStringLiteral("mdi.movie-open-play"), theme::kIconOnDark));
    connect(btn_convert, &QPushButton::clicked, this, &ConverterView::start_conversion);
    add_lower_part(layout, QStringLiteral("Salida: "));
    connect(btn_cancel, &QPushButton::clicked, this, &ConverterView::cancel_conversion);
}

QPushButton *ConverterView::start_button() const
{
    return btn_convert;
}

QListWidget *ConverterView::entry_list() const
{
    return file_list;
}

QString ConverterView::save_dialog_title() const
{
    return QStringLiteral("Guardar Video .TS");
}

// Each entry appears at once with its base name; a video's duration suffix follows
// when its probe answers, in the background.
void ConverterView::add_files_list(const QStringList &files)
{
    if (files.isEmpty())
        return;
    for (const QString &path : files) {
        const bool image = is_image_path(path);
        const QString icon_name = image ? QStringLiteral("mdi.image") : QStringLiteral("mdi.movie");
        auto *item =
            new QListWidgetItem(icon(icon_name, theme::kIconOnLight), QFileInfo(path).fileName());
        item->setData(Qt::UserRole, path);
        // Images need no probe and get ticket 0; each video gets a ticket from the probe queue.
        item->setData(kProbeTicketRole, image ? 0 : probes()->enqueue(path));
        file_list->addItem(item);
    }
    // An output is proposed only while the field is empty, and it always follows the list's first
    // entry, which may come from an earlier addition.
    if (file_list->count() > 0 && output_edit->text().isEmpty())
        output_edit->setText(
            proposed_output_path(file_list->item(0)->data(Qt::UserRole).toString()));
}

void ConverterView::duration_probed(quint64 ticket, bool known, double seconds)
{
    // Entries are matched by ticket. An answer for an entry that was removed finds no match and is
    // dropped.
    for (int row = 0; row < file_list->count(); ++row) {
        QListWidgetItem *item = file_list->item(row);
        if (item->data(kProbeTicketRole).toULongLong() != ticket)
            continue;
        const QString path = item->data(Qt::UserRole).toString();
        item->setText(QFileInfo(path).fileName()
                      + duration_suffix(known ? std::optional<double>(seconds) : std::nullopt));
        // Clearing the ticket while leaving the seconds invalid makes programme_length count the
        // entry as unknown instead of pending.
        item->setData(kSecondsRole, known ? QVariant(seconds) : QVariant());
        item->setData(kProbeTicketRole, 0);
        update_total_length();
        return;
    }
}

void ConverterView::duration_changed()
{
    update_total_length();
}

ProgrammeLength ConverterView::programme_length() const
{
    ProgrammeLength length;
    for (int row = 0; row < file_list->count(); ++row) {
        const QListWidgetItem *item = file_list->item(row);
        // Each image counts dur_value. Each video counts as pending while its probe is out, as its
        // truncated seconds once known (10.7 s and 10.7 s add up to 20), or as unknown.
        if (is_image_path(item->data(Qt::UserRole).toString()))
            length.seconds += dur_value;
        else if (item->data(kProbeTicketRole).toULongLong() != 0)
            ++length.pending;
        else if (item->data(kSecondsRole).isValid())
            length.seconds += static_cast<qint64>(item->data(kSecondsRole).toDouble());
        else
            ++length.unknown;
    }
    return length;
}

void ConverterView::update_total_length()
{
    if (lbl_total_length)
        lbl_total_length->setText(programme_length_text(programme_length()));
}

void ConverterView::add_files()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Seleccionar Archivos (Vídeos e Imágenes)"),
        dialog_folders::last_folder(dialog_folders::kMedia),
        QStringLiteral("Medios (*.mp4 *.avi *.mkv *.mov *.ts *.jpg *.jpeg *.png *.bmp)"));
    if (files.isEmpty())
        return;
    dialog_folders::remember(dialog_folders::kMedia, files.front());
    add_files_list(files);
}

void ConverterView::move_up()
{
    const int row = file_list->currentRow();
    // currentRow is -1 when nothing is current, so row > 0 excludes both that case and the top
    // row.
    if (row > 0) {
        QListWidgetItem *item = file_list->takeItem(row);
        file_list->insertItem(row - 1, item);
        file_list->setCurrentRow(row - 1);
    }
}

void ConverterView::move_down()
{
    const int row = file_list->currentRow();
    // The bottom row cannot move down; as for move_up, no current row means nothing moves.
    if (row >= 0 && row < file_list->count() - 1) {
        QListWidgetItem *item = file_list->takeItem(row);
        file_list->insertItem(row + 1, item);
        file_list->setCurrentRow(row + 1);
    }
}

// The selected entries go, or the current one when nothing is selected.
void ConverterView::remove_file()
{
    QList<QListWidgetItem *> items = file_list->selectedItems();
    if (items.isEmpty() && file_list->currentItem())
        items << file_list->currentItem();
    discard_entries(items);
}

// The entry that follows the first removed one becomes current.
void ConverterView::discard_entries(const QList<QListWidgetItem *> &items)
{
    if (items.isEmpty())
        return;
    // first tracks the smallest original row removed. Rows are looked up again for each item
    // because earlier removals shift them.
    int first = file_list->count();
    for (QListWidgetItem *item : items) {
        first = qMin(first, file_list->row(item));
        const quint64 ticket = item->data(kProbeTicketRole).toULongLong();
        // A video still waiting for its duration has its probe cancelled, so no answer is kept for
        // an entry that is gone.
        if (ticket != 0)
            probes()->cancel(ticket);
        delete file_list->takeItem(file_list->row(item));
    }
    // With rows 0 to 4 and rows 1 and 2 removed, first is 1 and three rows remain, so row 1,
    // formerly row 3, becomes current.
    if (file_list->count() > 0)
        file_list->setCurrentRow(qMin(first, file_list->count() - 1));
}

void ConverterView::start_conversion()
{
    if (job_running())
        return;
    const QStringList files = entry_paths();
    const QString output = output_edit->text();
    const int image_duration = dur_value;

    clear_for_start();
    if (files.isEmpty() || output.isEmpty()) {
        update_log(QStringLiteral("Error: Faltan archivos por seleccionar o ruta de salida."));
        return;
    }
    const std::optional<BroadcastSettings> broadcast = check_before_start(output, files);
    if (!broadcast)
        return;
    // As on the carousel page, existence is recorded before the question, so only an agreed
    // replacement allows the job to replace a file.
    const bool asked = QFileInfo::exists(output);
    if (!confirm_overwrite(output)) {
        update_log(QStringLiteral("Conversión cancelada: el archivo de salida ya existe y se "
                                  "decidió no sobrescribir."));
        return;
    }
    // A file that appears while the job runs is replaced only if the user agreed to
    // replace the one that was there.
    const ExistingOutput existing = asked ? ExistingOutput::Replace : ExistingOutput::Keep;

    // Creating and connecting the worker happens inside the try block. Any ValidationError,
    // EngineError or std::exception thrown here returns the controls to idle and logs the message.
    try {
        update_log(QStringLiteral("Iniciando procesamiento de secuencia mixta..."));
        worker =
            adopt_worker(new SequenceWorker(files, output, image_duration, existing, *broadcast));
        connect(worker, &SequenceWorker::progress, progress_ring, &ProgressRing::setValue,
                Qt::QueuedConnection);
        connect(worker, &SequenceWorker::log, this, &ConverterView::update_log,
                Qt::QueuedConnection);
        connect(worker, &SequenceWorker::finished, this, &ConverterView::conversion_finished,
                Qt::QueuedConnection);
        const ProgrammeLength length = programme_length();
        std::optional<qint64> expected;
        // The clock gets an expected total only when every video's duration is known. Otherwise
        // expected stays empty.
        if (length.pending == 0 && length.unknown == 0)
            expected = length.seconds;
        enter_running_state(output, expected);
        // progress drives both the ring and the job time; this second connection is made after the
        // running state is entered.
        connect(worker, &SequenceWorker::progress, this, &ConverterView::update_job_time,
                Qt::QueuedConnection);
        worker->start();
    } catch (const ValidationError &error) {
        enter_idle_controls();
        update_log(QStringLiteral("Error de validación: ") + error.message());
    } catch (const EngineError &error) {
        enter_idle_controls();
        update_log(QStringLiteral("Error inesperado: ") + error.message());
    } catch (const std::exception &error) {
        enter_idle_controls();
        update_log(QStringLiteral("Error inesperado: ") + QString::fromLocal8Bit(error.what()));
    }
}

void ConverterView::cancel_conversion()
{
    cancel_job();
}

void ConverterView::conversion_finished(bool success, const QString &message)
{
    finish_job(success, message);
}

void ConverterView::reset_ui()
{
    for (int row = 0; row < file_list->count(); ++row) {
        // Probes that entries are still waiting for are cancelled before reset_common runs.
        const quint64 ticket = file_list->item(row)->data(kProbeTicketRole).toULongLong();
        if (ticket != 0)
            probes()->cancel(ticket);
    }
    reset_common();
}

}  // namespace vaskel
