#include "gui_views/job_page.h"

#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/duration_probe_queue.h"
#include "app_core/jobs/job_texts.h"
#include "app_core/jobs/output_file.h"
#include "app_core/settings/settings_store.h"
#include "gui_views/dialog_folders.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/icon_helper.h"
#include "gui_views/overwrite_confirmation.h"
#include "gui_views/progress_ring.h"
#include "gui_views/progress_texts.h"
#include "gui_views/system_open.h"
#include "gui_views/theme.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vaskel {

namespace {

constexpr int kMinDuration = 1;
constexpr int kMaxDuration = 3600;
constexpr int kDefaultDuration = 5;
// The list keeps room for this many rows and the log for this many lines before the
// window would have to grow; the spare height goes to both.
constexpr int kListPreferredRows = 5;
constexpr int kListMinimumRows = 2;
constexpr int kLogMinimumLines = 3;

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

// The log asks its layout only for its minimum height, so that at the window's
// initial size the entry list gets its rows first; beyond that both grow alike.
class LogPane : public QTextEdit {
public:
    using QTextEdit::QTextEdit;
    QSize sizeHint() const override
    {
        return QSize(QTextEdit::sizeHint().width(), minimumHeight());
    }
};

QPushButton *stepper_button(const QString &icon_name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(icon(icon_name, theme::kIconOnLight));
    button->setIconSize(theme::kButtonIconSize);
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

JobPage::JobPage(QWidget *parent) : QWidget(parent), probes_(new DurationProbeQueue(this))
{
    connect(probes_, &DurationProbeQueue::probed, this, &JobPage::on_probed, Qt::QueuedConnection);
    job_time_timer_ = new QTimer(this);
    job_time_timer_->setInterval(1000);
    connect(job_time_timer_, &QTimer::timeout, this, &JobPage::show_job_time);
}

// Closing the window while a job runs ends the job here: the worker is stopped and
// waited for, so no encoder child outlives the page.
JobPage::~JobPage()
{
    stop_and_wait_worker();
}

QVBoxLayout *JobPage::create_page_layout()
{
    // Rows 10 px apart: at 900 x 700 the spare height goes to the list and the log.
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 20, 20, 20);
    return layout;
}

QHBoxLayout *JobPage::add_duration_row(QVBoxLayout *layout, const QString &label_text)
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
    add_inputs({btn_dur_minus, btn_dur_plus});
    return row;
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
    browse->setIconSize(theme::kButtonIconSize);
    browse->setStyleSheet(theme::secondary_button_style(QStringLiteral("8px 16px")));
    row->addWidget(browse);
    layout->addLayout(row);
    add_inputs({edit, browse});
    return {edit, browse};
}

void JobPage::setup_entry_list(DragDropListWidget *list)
{
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->set_rows(kListPreferredRows, kListMinimumRows);
    add_inputs({list});
}

void JobPage::add_lower_part(QVBoxLayout *layout, const QString &output_label_text)
{
    const PathRow output_row =
        add_path_row(layout, output_label_text, QStringLiteral("Ruta de salida (.ts)..."));
    output_edit = output_row.edit;
    btn_browse_output = output_row.browse;
    connect(output_row.browse, &QPushButton::clicked, this, &JobPage::browse_output);

    // Below the output row: on the left the log caption, the log, the result row and
    // the start row; on the right, only while a job runs, the ring with the time under
    // it. So showing the ring takes no height from the list or the log, and the window
    // never has to grow for it.
    auto *bottom = new QHBoxLayout();
    bottom->setSpacing(layout->spacing());
    auto *left = new QVBoxLayout();
    left->setSpacing(layout->spacing());
    left->addWidget(new QLabel(QStringLiteral("Registro:"), this));

    log_text = new LogPane(this);
    log_text->setReadOnly(true);
    log_text->setStyleSheet(theme::log_pane_style());
    // Room for a few lines of the log pane's 13px font, its padding and border.
    log_text->setMinimumHeight(kLogMinimumLines * 16 + 2 * (10 + 2));
    log_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    left->addWidget(log_text);

    action_layout = new QHBoxLayout();
    btn_open_result = new QPushButton(QStringLiteral(" Abrir Ruta del Archivo"), this);
    btn_open_result->setIcon(icon(QStringLiteral("mdi.folder-open"), theme::kIconOnDark));
    btn_open_result->setIconSize(theme::kButtonIconSize);
    btn_open_result->setStyleSheet(theme::result_button_style());
    btn_open_result->hide();
    connect(btn_open_result, &QPushButton::clicked, this, &JobPage::open_result);
    action_layout->addWidget(btn_open_result);
    btn_play_result = new QPushButton(QStringLiteral(" Reproducir"), this);
    btn_play_result->setIcon(icon(QStringLiteral("mdi.play"), theme::kIconOnDark));
    btn_play_result->setIconSize(theme::kButtonIconSize);
    btn_play_result->setStyleSheet(theme::result_button_style());
    btn_play_result->hide();
    connect(btn_play_result, &QPushButton::clicked, this, &JobPage::play_result);
    action_layout->addWidget(btn_play_result);
    left->addLayout(action_layout);

    auto *start_row = new QHBoxLayout();
    start_button()->setIconSize(theme::kButtonIconSize);
    start_row->addWidget(start_button());
    btn_cancel = new QPushButton(QStringLiteral(" Cancelar"), this);
    btn_cancel->setIcon(icon(QStringLiteral("mdi.close"), theme::kIconOnDark));
    btn_cancel->setIconSize(theme::kButtonIconSize);
    btn_cancel->setStyleSheet(theme::cancel_button_style());
    btn_cancel->setEnabled(false);
    start_row->addWidget(btn_cancel);
    left->addLayout(start_row);
    bottom->addLayout(left, 1);

    auto *ring_column = new QVBoxLayout();
    ring_column->setSpacing(8);
    ring_column->addStretch();
    progress_ring = new ProgressRing(this);
    progress_ring->hide();
    ring_column->addWidget(progress_ring, 0, Qt::AlignHCenter);
    lbl_job_time = new QLabel(this);
    lbl_job_time->setAlignment(Qt::AlignCenter);
    lbl_job_time->setMinimumWidth(progress_ring->minimumWidth() + 40);
    lbl_job_time->hide();
    ring_column->addWidget(lbl_job_time);
    ring_column->addStretch();
    bottom->addLayout(ring_column);
    layout->addLayout(bottom);
}

void JobPage::decrease_duration()
{
    if (dur_value > kMinDuration) {
        --dur_value;
        lbl_dur_value->setText(QString::number(dur_value));
        duration_changed();
    }
}

void JobPage::increase_duration()
{
    if (dur_value < kMaxDuration) {
        ++dur_value;
        lbl_dur_value->setText(QString::number(dur_value));
        duration_changed();
    }
}

// The dialog opens on the proposed output (its folder and name); without one, in
// the folder of the last output, or else of the first entry, with the name
// "Video01.ts". A name typed without an extension gets ".ts".
void JobPage::browse_output()
{
    QString start = output_edit->text();
    if (start.isEmpty()) {
        QString folder = dialog_folders::last_folder(dialog_folders::kOutput);
        if (folder.isEmpty() && entry_list()->count() > 0)
            folder = QFileInfo(entry_paths().front()).absolutePath();
        start = folder.isEmpty() ? kProposedOutputName : QDir(folder).filePath(kProposedOutputName);
    }
    QString path = QFileDialog::getSaveFileName(this, save_dialog_title(), start,
                                                QStringLiteral("Transport Stream (*.ts)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ts");
    dialog_folders::remember(dialog_folders::kOutput, path);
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
    const QString path = job_output_;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    show_in_folder(path, this, [this](const QString &error) {
        update_log(QStringLiteral("No se pudo abrir la carpeta: ") + error);
    });
}

void JobPage::play_result()
{
    const QString path = job_output_;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    open_with_default_application(path, this, [this](const QString &error) {
        update_log(QStringLiteral("No se pudo reproducir el archivo: ") + error);
    });
}

void JobPage::abandon_job()
{
    if (worker_running())
        worker_->stop();
}

void JobPage::add_inputs(const QList<QWidget *> &widgets)
{
    inputs_ += widgets;
}

void JobPage::set_inputs_enabled(bool enabled)
{
    for (QWidget *widget : inputs_)
        widget->setEnabled(enabled);
}

void JobPage::duration_probed(quint64, bool, double) {}

void JobPage::on_probed(quint64 ticket, const QString &, bool known, double seconds)
{
    if (ticket != 0 && ticket == summary_ticket_) {
        summary_ticket_ = 0;
        log_output_summary(known, seconds);
        return;
    }
    duration_probed(ticket, known, seconds);
}

// The output's own length when the probe found one, otherwise the length the page
// expected for the job.
void JobPage::log_output_summary(bool known, double seconds)
{
    const QFileInfo output(job_output_);
    if (!output.isFile())
        return;
    std::optional<qint64> length = job_expected_seconds_;
    if (known)
        length = static_cast<qint64>(seconds);
    update_log(output_summary(job_output_, output.size(), length));
}

void JobPage::show_job_time()
{
    lbl_job_time->setText(job_time_text(job_clock_.elapsed(), job_percent_));
}

void JobPage::update_job_time(int percent)
{
    if (!job_running_)
        return;
    job_percent_ = percent;
    show_job_time();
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
    summary_ticket_ = 0;
    btn_open_result->hide();
    btn_play_result->hide();
}

std::optional<BroadcastSettings> JobPage::check_before_start(const QString &output,
                                                             const QStringList &inputs)
{
    try {
        OutputFile::check(output, inputs);
    } catch (const EngineError &error) {
        update_log(error.message());
        return std::nullopt;
    }
    const SettingsReading broadcast = load_broadcast_settings();
    if (!broadcast.ok()) {
        update_log(refused_settings_message(broadcast.refusal));
        return std::nullopt;
    }
    return broadcast.settings;
}

bool JobPage::confirm_overwrite(const QString &output_path)
{
    if (!QFileInfo::exists(output_path))
        return true;
    return overwrite_confirmation()(this, output_path);
}

void JobPage::enter_running_state(const QString &output_path,
                                  std::optional<qint64> expected_seconds)
{
    job_running_ = true;
    job_output_ = output_path.isEmpty() ? QString() : QFileInfo(output_path).absoluteFilePath();
    job_expected_seconds_ = expected_seconds;
    start_button()->setEnabled(false);
    btn_cancel->setEnabled(true);
    set_inputs_enabled(false);
    progress_ring->setValue(0);
    progress_ring->show();
    job_percent_ = 0;
    job_clock_.start();
    show_job_time();
    lbl_job_time->show();
    job_time_timer_->start();
}

void JobPage::enter_idle_controls()
{
    job_running_ = false;
    start_button()->setEnabled(true);
    btn_cancel->setEnabled(false);
    set_inputs_enabled(true);
    progress_ring->hide();
    job_time_timer_->stop();
    lbl_job_time->hide();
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
    enter_idle_controls();
    update_log(QStringLiteral("\n--- %1 ---")
                   .arg(success ? QStringLiteral("ÉXITO") : QStringLiteral("ERROR")));
    update_log(message);
    if (success) {
        btn_open_result->show();
        btn_play_result->show();
        // The line naming the output follows once its length is probed.
        if (QFileInfo(job_output_).isFile())
            summary_ticket_ = probes_->enqueue(job_output_);
    }
}

// While the page's job still runs, the controls stay as they are (start disabled,
// cancel as it was, ring shown) until the job's end arrives, so that no second job
// can start beside it.
void JobPage::reset_common()
{
    log_text->clear();
    summary_ticket_ = 0;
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
    duration_changed();
    if (!job_running_)
        enter_idle_controls();
}

}  // namespace vaskel
