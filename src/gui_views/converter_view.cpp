#include "gui_views/converter_view.h"

#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/jobs/sequence_worker.h"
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

#include <exception>

namespace vaskel {

namespace {

bool is_separator(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

}  // namespace

QString proposed_output_path(const QString &first_entry)
{
    int cut = first_entry.size();
    while (cut > 0 && !is_separator(first_entry.at(cut - 1)))
        --cut;
    QString dir = first_entry.left(cut);
    // Trailing separators go, unless the directory is the root itself.
    int end = dir.size();
    while (end > 0 && is_separator(dir.at(end - 1)))
        --end;
    if (end > 0)
        dir.truncate(end);
    QString result;
    if (dir.isEmpty())
        result = QStringLiteral("Video01.ts");
    else if (is_separator(dir.back()))
        result = dir + QStringLiteral("Video01.ts");
    else
        result = dir + QStringLiteral("/Video01.ts");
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
    connect(file_list, &DragDropListWidget::filesDropped, this, &ConverterView::add_files_list);
    layout->addWidget(file_list);

    auto *controls = new QHBoxLayout();
    controls->setSpacing(10);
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
        button->setStyleSheet(theme::secondary_button_style(QStringLiteral("6px 14px")));
        connect(button, &QPushButton::clicked, this, row.slot);
        controls->addWidget(button);
    }
    layout->addLayout(controls);

    add_duration_row(layout, QStringLiteral(" Duración imágenes (seg):"));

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

void ConverterView::add_files_list(const QStringList &files)
{
    if (files.isEmpty())
        return;
    for (const QString &path : files) {
        const QString icon_name =
            is_image_path(path) ? QStringLiteral("mdi.image") : QStringLiteral("mdi.movie");
        auto *item = new QListWidgetItem(icon(icon_name, theme::kIconOnLight), media_label(path));
        item->setData(Qt::UserRole, path);
        file_list->addItem(item);
    }
    if (file_list->count() > 0 && output_edit->text().isEmpty())
        output_edit->setText(
            proposed_output_path(file_list->item(0)->data(Qt::UserRole).toString()));
}

void ConverterView::add_files()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Seleccionar Archivos (Vídeos e Imágenes)"), QString(),
        QStringLiteral("Medios (*.mp4 *.avi *.mkv *.mov *.ts *.jpg *.jpeg *.png *.bmp)"));
    if (!files.isEmpty())
        add_files_list(files);
}

void ConverterView::move_up()
{
    const int row = file_list->currentRow();
    if (row > 0) {
        QListWidgetItem *item = file_list->takeItem(row);
        file_list->insertItem(row - 1, item);
        file_list->setCurrentRow(row - 1);
    }
}

void ConverterView::move_down()
{
    const int row = file_list->currentRow();
    if (row >= 0 && row < file_list->count() - 1) {
        QListWidgetItem *item = file_list->takeItem(row);
        file_list->insertItem(row + 1, item);
        file_list->setCurrentRow(row + 1);
    }
}

void ConverterView::remove_file()
{
    const int row = file_list->currentRow();
    if (row >= 0)
        delete file_list->takeItem(row);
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
    // An output that cannot be one, such as one of the inputs, is refused before the
    // question: answering "Sí" must never destroy a source.
    try {
        OutputFile::check(output, files);
    } catch (const EngineError &error) {
        update_log(error.message());
        return;
    }
    const bool asked = QFileInfo::exists(output);
    if (!confirm_overwrite(output)) {
        update_log(QStringLiteral("Conversión cancelada: el archivo de salida ya existe y se "
                                  "decidió no sobrescribir."));
        return;
    }
    // A file that appears while the job runs is replaced only if the user agreed to
    // replace the one that was there.
    const ExistingOutput existing = asked ? ExistingOutput::Replace : ExistingOutput::Keep;

    try {
        update_log(QStringLiteral("Iniciando procesamiento de secuencia mixta..."));
        worker = adopt_worker(new SequenceWorker(files, output, image_duration, existing));
        connect(worker, &SequenceWorker::progress, progress_ring, &ProgressRing::setValue,
                Qt::QueuedConnection);
        connect(worker, &SequenceWorker::log, this, &ConverterView::update_log,
                Qt::QueuedConnection);
        connect(worker, &SequenceWorker::finished, this, &ConverterView::conversion_finished,
                Qt::QueuedConnection);
        enter_running_state();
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
    reset_common();
}

}  // namespace vaskel
