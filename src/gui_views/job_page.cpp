#include "gui_views/job_page.h"

#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/jobs/job_texts.h"
#include "gui_views/icon_helper.h"
#include "gui_views/overwrite_confirmation.h"
#include "gui_views/progress_ring.h"
#include "gui_views/system_open.h"
#include "gui_views/theme.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace vaskel {

namespace {

constexpr int kMinDuration = 1;
constexpr int kMaxDuration = 3600;
constexpr int kDefaultDuration = 5;

struct LogStyle {
    QString colour;
    bool bold;
};

// The first group with a keyword inside the key decides; the order matters, so a
// message with both an error and a success word is an error.
LogStyle log_style_for(const QString &key)
{
    static const struct {
        QStringList keywords;
        LogStyle style;
    } groups[] = {
        {{QStringLiteral("Error"), QStringLiteral("ERROR"), QStringLiteral("falló"),
          QStringLiteral("inválido"), QStringLiteral("inexistente"), QStringLiteral("excede"),
          QStringLiteral("cancelado")},
         {QStringLiteral("#c53030"), true}},
        {{QStringLiteral("ÉXITO"), QStringLiteral("completado exitosamente"),
          QStringLiteral("completada con éxito"), QStringLiteral("conforme")},
         {QStringLiteral("#2e7d32"), true}},
        {{QStringLiteral("Iniciando"), QStringLiteral("Procesando"), QStringLiteral("Uniendo"),
          QStringLiteral("Estandarizando"), QStringLiteral("Aviso")},
         {QStringLiteral("#c27803"), false}},
    };
    for (const auto &group : groups)
        for (const QString &keyword : group.keywords)
            if (key.contains(keyword, Qt::CaseSensitive))
                return group.style;
    return {QStringLiteral("#333333"), false};
}

QPushButton *stepper_button(const QString &icon_name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(icon(icon_name, theme::kIconOnLight));
    button->setFixedSize(36, 36);
    button->setStyleSheet(theme::round_stepper_button_style());
    return button;
}

}  // namespace

QString duration_suffix(std::optional<double> seconds)
{
    if (!seconds)
        return QString();
    const qint64 total = static_cast<qint64>(std::floor(*seconds));
    const qint64 h = total / 3600;
    const qint64 m = (total % 3600) / 60;
    const qint64 s = total % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return QStringLiteral(" (%1:%2:%3)").arg(two(h), two(m), two(s));
    return QStringLiteral(" (%1:%2)").arg(two(m), two(s));
}

QString media_label(const QString &path)
{
    std::optional<double> seconds;
    try {
        seconds = MediaProcessor::get_media_duration(path);
    } catch (const std::exception &) {
        // A probe only informs: without a duration the label is the name alone.
    }
    return QFileInfo(path).fileName() + duration_suffix(seconds);
}

JobPage::JobPage(QWidget *parent) : QWidget(parent) {}

// Closing the window while a job runs ends the job here: the worker is stopped and
// waited for, so no encoder child outlives the page.
JobPage::~JobPage()
{
    stop_and_wait_worker();
}

QVBoxLayout *JobPage::create_page_layout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);
    return layout;
}

void JobPage::add_duration_row(QVBoxLayout *layout, const QString &label_text)
{
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(label_text, this));

    btn_dur_minus = stepper_button(QStringLiteral("mdi.minus"), this);
    connect(btn_dur_minus, &QPushButton::clicked, this, &JobPage::decrease_duration);
    row->addWidget(btn_dur_minus);

    lbl_dur_value = new QLabel(QString::number(dur_value), this);
    lbl_dur_value->setAlignment(Qt::AlignCenter);
    lbl_dur_value->setFixedSize(36, 36);
    lbl_dur_value->setStyleSheet(theme::stepper_value_style());
    row->addWidget(lbl_dur_value);

    btn_dur_plus = stepper_button(QStringLiteral("mdi.plus"), this);
    connect(btn_dur_plus, &QPushButton::clicked, this, &JobPage::increase_duration);
    row->addWidget(btn_dur_plus);

    row->addStretch();
    layout->addLayout(row);
}

JobPage::PathRow JobPage::add_path_row(QVBoxLayout *layout, const QString &label_text,
                                       const QString &placeholder)
{
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(label_text, this));
    auto *edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setPlaceholderText(placeholder);
    row->addWidget(edit);
    auto *browse = new QPushButton(QStringLiteral(" Buscar"), this);
    browse->setIcon(icon(QStringLiteral("mdi.folder-search"), theme::kIconOnLight));
    browse->setStyleSheet(theme::secondary_button_style(QStringLiteral("8px 16px")));
    row->addWidget(browse);
    layout->addLayout(row);
    return {edit, browse};
}

void JobPage::add_lower_part(QVBoxLayout *layout, const QString &output_label_text)
{
    const PathRow output_row =
        add_path_row(layout, output_label_text, QStringLiteral("Ruta de salida (.ts)..."));
    output_edit = output_row.edit;
    connect(output_row.browse, &QPushButton::clicked, this, &JobPage::browse_output);

    layout->addWidget(new QLabel(QStringLiteral("Registro:"), this));

    log_text = new QTextEdit(this);
    log_text->setReadOnly(true);
    log_text->setStyleSheet(theme::log_pane_style());
    layout->addWidget(log_text);

    auto *ring_row = new QHBoxLayout();
    ring_row->addStretch();
    progress_ring = new ProgressRing(this);
    progress_ring->hide();
    ring_row->addWidget(progress_ring);
    ring_row->addStretch();
    layout->addLayout(ring_row);

    action_layout = new QHBoxLayout();
    btn_open_result = new QPushButton(QStringLiteral(" Abrir Ruta del Archivo"), this);
    btn_open_result->setIcon(icon(QStringLiteral("mdi.folder-open"), theme::kIconOnDark));
    btn_open_result->setStyleSheet(theme::result_button_style());
    btn_open_result->hide();
    connect(btn_open_result, &QPushButton::clicked, this, &JobPage::open_result);
    action_layout->addWidget(btn_open_result);
    btn_play_result = new QPushButton(QStringLiteral(" Reproducir"), this);
    btn_play_result->setIcon(icon(QStringLiteral("mdi.play"), theme::kIconOnDark));
    btn_play_result->setStyleSheet(theme::result_button_style());
    btn_play_result->hide();
    connect(btn_play_result, &QPushButton::clicked, this, &JobPage::play_result);
    action_layout->addWidget(btn_play_result);
    layout->addLayout(action_layout);

    auto *start_row = new QHBoxLayout();
    start_row->addWidget(start_button());
    btn_cancel = new QPushButton(QStringLiteral(" Cancelar"), this);
    btn_cancel->setIcon(icon(QStringLiteral("mdi.close"), theme::kIconOnDark));
    btn_cancel->setStyleSheet(theme::cancel_button_style());
    btn_cancel->setEnabled(false);
    start_row->addWidget(btn_cancel);
    layout->addLayout(start_row);
}

void JobPage::decrease_duration()
{
    if (dur_value > kMinDuration) {
        --dur_value;
        lbl_dur_value->setText(QString::number(dur_value));
    }
}

void JobPage::increase_duration()
{
    if (dur_value < kMaxDuration) {
        ++dur_value;
        lbl_dur_value->setText(QString::number(dur_value));
    }
}

void JobPage::browse_output()
{
    const QString path =
        QFileDialog::getSaveFileName(this, save_dialog_title(), QStringLiteral("Video01.ts"),
                                     QStringLiteral("Transport Stream (*.ts)"));
    if (!path.isEmpty())
        output_edit->setText(path);
}

void JobPage::update_log(const QString &text)
{
    const QString key = text.trimmed();
    if (key.isEmpty()) {
        log_text->append(QString());
        return;
    }
    const LogStyle style = log_style_for(key);
    // File names, metadata and encoder lines reach the log: they are shown as written,
    // never read as markup.
    QString body = text.toHtmlEscaped();
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString html =
        style.bold ? QStringLiteral("<b style=\"color: %1; font-size: 14px;\">%2</b>")
                         .arg(style.colour, body)
                   : QStringLiteral("<span style=\"color: %1;\">%2</span>").arg(style.colour, body);
    log_text->append(html);
    QScrollBar *bar = log_text->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void JobPage::open_result()
{
    const QString path = output_edit->text();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QString error = show_in_folder(path);
    if (!error.isEmpty())
        update_log(QStringLiteral("No se pudo abrir la carpeta: ") + error);
}

void JobPage::play_result()
{
    const QString path = output_edit->text();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QString error = open_with_default_application(path);
    if (!error.isEmpty())
        update_log(QStringLiteral("No se pudo reproducir el archivo: ") + error);
}

QStringList JobPage::entry_paths() const
{
    QStringList paths;
    QListWidget *list = entry_list();
    for (int row = 0; row < list->count(); ++row)
        paths << list->item(row)->data(Qt::UserRole).toString();
    return paths;
}

void JobPage::clear_for_start()
{
    log_text->clear();
    btn_open_result->hide();
    btn_play_result->hide();
}

bool JobPage::confirm_overwrite(const QString &output_path)
{
    if (!QFileInfo::exists(output_path))
        return true;
    return overwrite_confirmation()(this, output_path);
}

void JobPage::enter_running_state()
{
    job_running_ = true;
    start_button()->setEnabled(false);
    btn_cancel->setEnabled(true);
    progress_ring->setValue(0);
    progress_ring->show();
}

void JobPage::enter_idle_controls()
{
    job_running_ = false;
    start_button()->setEnabled(true);
    btn_cancel->setEnabled(false);
    progress_ring->hide();
}

bool JobPage::worker_running() const
{
    return worker_ && worker_->isRunning();
}

void JobPage::stop_and_wait_worker()
{
    if (worker_)
        worker_->stop_and_wait();
}

void JobPage::cancel_job()
{
    if (!worker_running())
        return;
    btn_cancel->setEnabled(false);
    update_log(kAbortRequested);
    worker_->stop();
}

void JobPage::finish_job(bool success, const QString &message)
{
    progress_ring->hide();
    start_button()->setEnabled(true);
    btn_cancel->setEnabled(false);
    job_running_ = false;
    update_log(QStringLiteral("\n--- %1 ---")
                   .arg(success ? QStringLiteral("ÉXITO") : QStringLiteral("ERROR")));
    update_log(message);
    if (success) {
        btn_open_result->show();
        btn_play_result->show();
    }
}

// While the page's job still runs, the controls stay as they are (start disabled,
// cancel as it was, ring shown) until the job's end arrives, so that no second job
// can start beside it.
void JobPage::reset_common()
{
    log_text->clear();
    if (!job_running_) {
        progress_ring->hide();
        progress_ring->setValue(0);
    }
    btn_open_result->hide();
    btn_play_result->hide();
    entry_list()->clear();
    forget_page_inputs();
    output_edit->clear();
    dur_value = kDefaultDuration;
    lbl_dur_value->setText(QString::number(dur_value));
    if (!job_running_) {
        start_button()->setEnabled(true);
        btn_cancel->setEnabled(false);
    }
}

}  // namespace vaskel
