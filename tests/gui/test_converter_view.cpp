// The converter page driven through its own slots, with real files and the real
// encoder.
#include "app_core/jobs/sequence_worker.h"
#include "gui/job_page_support.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/icon_helper.h"
#include "gui_views/overwrite_confirmation.h"
#include "gui_views/progress_ring.h"
#include "support/test_media.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vaskel;

namespace {

constexpr int kJobTimeout = 180000;

QImage icon_image(const QIcon &icon)
{
    return icon.pixmap(24, 24).toImage();
}

QStringList entry_paths(const ConverterView &page)
{
    QStringList paths;
    for (int row = 0; row < page.file_list->count(); ++row)
        paths << page.file_list->item(row)->data(Qt::UserRole).toString();
    return paths;
}

}  // namespace

class TestConverterView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void entries_show_name_duration_and_icon();
    void first_entries_propose_the_output();
    void proposed_output_path_data();
    void proposed_output_path();
    void drop_adds_only_allowed_files();
    void reorder_and_remove_data();
    void reorder_and_remove();

    void missing_input_starts_nothing_data();
    void missing_input_starts_nothing();
    void declined_overwrite_starts_nothing();
    void output_that_is_an_input_is_refused_before_the_question();
    void conversion_of_clip_and_image_succeeds();
    void cancel_while_running_and_reset_keeps_running_controls();
    void destroying_the_page_ends_the_job();

private:
    QTemporaryDir media;     // inputs and outputs
    QTemporaryDir job_temp;  // the system temporary area seen by the jobs
    QString clip, image, other_image;
    QString answered_path;
    int questions = 0;
};

void TestConverterView::initTestCase()
{
    QVERIFY(media.isValid() && job_temp.isValid());
    qputenv("TMPDIR", job_temp.path().toLocal8Bit());
    QCOMPARE(QDir::tempPath(), job_temp.path());

    clip = media.filePath("clip uno.mp4");
    testsupport::make_clip(clip, 1.0);
    image = media.filePath("foto.png");
    testsupport::make_image(image, 64, 48);
    QDir(media.path()).mkpath("otra");
    other_image = media.filePath("otra/FOTO2.JPG");
    testsupport::make_image(other_image, 32, 32);
}

void TestConverterView::cleanup()
{
    overwrite_confirmation() = ask_overwrite;
    questions = 0;
    answered_path.clear();
}

void TestConverterView::entries_show_name_duration_and_icon()
{
    const QString ts = media.filePath("corto.ts");
    testsupport::make_clip(ts, 1.0);
    const QString unreadable = media.filePath("vacío.mkv");
    QFile(unreadable).open(QIODevice::WriteOnly);

    ConverterView page;
    page.add_files_list({clip, image, ts, unreadable, image});

    const QStringList labels = {"clip uno.mp4 (00:01)", "foto.png", "corto.ts (00:01)", "vacío.mkv",
                                "foto.png"};
    const QStringList icons = {"mdi.movie", "mdi.image", "mdi.movie", "mdi.movie", "mdi.image"};
    QCOMPARE(page.file_list->count(), labels.size());
    for (int row = 0; row < labels.size(); ++row) {
        QListWidgetItem *item = page.file_list->item(row);
        QCOMPARE(item->text(), labels[row]);
        QCOMPARE(icon_image(item->icon()), icon_image(icon(icons[row], "#463a86")));
    }
    QCOMPARE(entry_paths(page), QStringList({clip, image, ts, unreadable, image}));
}

void TestConverterView::first_entries_propose_the_output()
{
    ConverterView page;
    page.add_files_list({});
    QVERIFY(page.output_edit->text().isEmpty());

    page.add_files_list({image});
    const QString proposed = media.path() + "/Video01.ts";
    QCOMPARE(page.output_edit->text(), proposed);

    // More files, another first entry, or an empty list leave the field alone.
    page.add_files_list({other_image});
    page.file_list->setCurrentRow(1);
    page.move_up();
    page.file_list->setCurrentRow(1);
    page.remove_file();
    page.remove_file();
    QCOMPARE(page.file_list->count(), 0);
    QCOMPARE(page.output_edit->text(), proposed);
}

void TestConverterView::proposed_output_path_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("plain") << "/home/ana/vídeos/a.mp4"
                           << "/home/ana/vídeos/Video01.ts";
    QTest::newRow("root") << "/a.mp4"
                          << "/Video01.ts";
    QTest::newRow("no directory") << "a.mp4"
                                  << "Video01.ts";
    QTest::newRow("doubled separator") << "/x//y.mp4"
                                       << "/x/Video01.ts";
#ifdef Q_OS_WIN
    QTest::newRow("backslashes") << "C:\\v\\a.mp4"
                                 << "C:/v/Video01.ts";
#endif
}

void TestConverterView::proposed_output_path()
{
    QFETCH(QString, first);
    QFETCH(QString, proposed);
    QCOMPARE(vaskel::proposed_output_path(first), proposed);
}

void TestConverterView::drop_adds_only_allowed_files()
{
    const QString wmv = media.filePath("peli.wmv");
    QFile(wmv).open(QIODevice::WriteOnly);
    ConverterView page;
    page.resize(600, 600);
    page.show();
    testsupport::drop_urls(page.file_list->viewport(),
                           {QUrl::fromLocalFile(wmv), QUrl::fromLocalFile(image),
                            QUrl::fromLocalFile(media.path()), QUrl::fromLocalFile(other_image)});
    QCOMPARE(entry_paths(page), QStringList({image, other_image}));
    QCOMPARE(page.file_list->item(1)->text(), QString("FOTO2.JPG"));
}

void TestConverterView::reorder_and_remove_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("current_after");
    QTest::newRow("up from the middle") << 1 << "up"
                                        << "BAC" << 0;
    QTest::newRow("up from the top") << 0 << "up"
                                     << "ABC" << 0;
    QTest::newRow("down from the middle") << 1 << "down"
                                          << "ACB" << 2;
    QTest::newRow("down from the bottom") << 2 << "down"
                                          << "ABC" << 2;
    QTest::newRow("remove the middle") << 1 << "remove"
                                       << "AC" << 1;
    QTest::newRow("up without current row") << -1 << "up"
                                            << "ABC" << -1;
    QTest::newRow("down without current row") << -1 << "down"
                                              << "ABC" << -1;
    QTest::newRow("remove without current row") << -1 << "remove"
                                                << "ABC" << -1;
}

void TestConverterView::reorder_and_remove()
{
    QFETCH(int, current);
    QFETCH(QString, operation);
    QFETCH(QString, order);
    QFETCH(int, current_after);

    const QStringList paths = {media.filePath("A.png"), media.filePath("B.png"),
                               media.filePath("C.png")};
    ConverterView page;
    page.add_files_list(paths);
    page.file_list->setCurrentRow(current);
    if (operation == "up")
        page.move_up();
    else if (operation == "down")
        page.move_down();
    else
        page.remove_file();

    QString shown;
    for (int row = 0; row < page.file_list->count(); ++row) {
        QListWidgetItem *item = page.file_list->item(row);
        shown += item->text().left(1);
        QCOMPARE(item->data(Qt::UserRole).toString(), media.filePath(item->text()));
    }
    QCOMPARE(shown, order);
    QCOMPARE(page.file_list->currentRow(), current_after);
}

void TestConverterView::missing_input_starts_nothing_data()
{
    QTest::addColumn<bool>("with_entry");
    QTest::addColumn<bool>("with_output");
    QTest::newRow("no entries") << false << true;
    QTest::newRow("no output") << true << false;
}

void TestConverterView::missing_input_starts_nothing()
{
    QFETCH(bool, with_entry);
    QFETCH(bool, with_output);
    ConverterView page;
    if (with_entry)
        page.add_files_list({image});
    page.output_edit->setText(with_output ? media.filePath("x.ts") : QString());
    page.update_log("anterior");
    page.btn_open_result->show();

    page.start_conversion();

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, QString("Error: Faltan archivos por seleccionar o ruta de salida."));
    QCOMPARE(lines[0].colour, QString("#c53030"));
    QVERIFY(lines[0].bold);
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(!page.worker);
    QVERIFY(page.btn_convert->isEnabled());
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(page.progress_ring->isHidden());
}

void TestConverterView::declined_overwrite_starts_nothing()
{
    const QString output = media.filePath("existente.ts");
    QFile file(output);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    overwrite_confirmation() = [this](QWidget *, const QString &path) {
        ++questions;
        answered_path = path;
        return false;
    };

    ConverterView page;
    page.add_files_list({image});
    page.output_edit->setText(output);
    page.start_conversion();

    QCOMPARE(questions, 1);
    QCOMPARE(answered_path, output);
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, QString("Conversión cancelada: el archivo de salida ya existe y se "
                                    "decidió no sobrescribir."));
    QCOMPARE(lines[0].colour, QString("#333333"));
    QVERIFY(!page.worker);
    QVERIFY(page.btn_convert->isEnabled());
    QVERIFY(page.progress_ring->isHidden());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
}

// Answering "Sí" must never destroy a source: the question is not even asked.
void TestConverterView::output_that_is_an_input_is_refused_before_the_question()
{
    QFile source(clip);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray before = source.readAll();
    source.close();
    overwrite_confirmation() = [this](QWidget *, const QString &) {
        ++questions;
        return true;
    };

    ConverterView page;
    page.add_files_list({image, clip});
    page.output_edit->setText(clip);
    page.start_conversion();

    QCOMPARE(questions, 0);
    QVERIFY(!page.worker);
    QVERIFY(page.btn_convert->isEnabled());
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].text.contains("es también un archivo de entrada"), qPrintable(lines[0].text));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(source.readAll(), before);
}

void TestConverterView::conversion_of_clip_and_image_succeeds()
{
    // An existing output is replaced once the question is answered Yes.
    const QString output = media.filePath("salida final.ts");
    QFile(output).open(QIODevice::WriteOnly);
    overwrite_confirmation() = [this](QWidget *, const QString &) {
        ++questions;
        return true;
    };

    ConverterView page;
    page.show();
    page.add_files_list({clip, image});
    page.output_edit->setText(output);
    for (int i = 0; i < 4; ++i)
        page.decrease_duration();
    QCOMPARE(page.dur_value, 1);

    page.start_conversion();
    QCOMPARE(questions, 1);
    QVERIFY(page.worker);
    QCOMPARE(page.worker->input_items, QStringList({clip, image}));
    QCOMPARE(page.worker->image_duration, 1);
    QVERIFY(!page.btn_convert->isEnabled());
    QVERIFY(page.btn_cancel->isEnabled());
    QVERIFY(page.progress_ring->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(page.btn_convert->isEnabled(), kJobTimeout);

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QVERIFY(lines.size() >= 4);
    QCOMPARE(lines.first().text, QString("Iniciando procesamiento de secuencia mixta..."));
    QCOMPARE(lines.first().colour, QString("#c27803"));
    QVERIFY2(lines[lines.size() - 3].text.startsWith("Verificación del flujo: conforme"),
             qPrintable(lines[lines.size() - 3].text));
    QCOMPARE(lines[lines.size() - 3].colour, QString("#2e7d32"));
    QCOMPARE(lines[lines.size() - 2].text, QString("\n--- ÉXITO ---"));
    QCOMPARE(lines[lines.size() - 2].colour, QString("#2e7d32"));
    QCOMPARE(lines.last().text, QString("Secuencia completada con éxito."));
    QCOMPARE(lines.last().colour, QString("#2e7d32"));
    QVERIFY(lines.last().bold);
    QVERIFY(page.btn_open_result->isVisible());
    QVERIFY(page.btn_play_result->isVisible());
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(page.progress_ring->isHidden());

    const QJsonObject info = testsupport::probe(output);
    const QJsonArray video = testsupport::streams_of_type(info, "video");
    QCOMPARE(video.size(), 1);
    QCOMPARE(video[0].toObject().value("codec_name").toString(), QString("h264"));
    QCOMPARE(video[0].toObject().value("width").toInt(), 1920);
    QCOMPARE(video[0].toObject().value("height").toInt(), 1080);
    QCOMPARE(testsupport::streams_of_type(info, "audio").size(), 1);
    const double seconds = info.value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(seconds > 1.7 && seconds < 2.6, qPrintable(QString::number(seconds)));
    QVERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
}

void TestConverterView::cancel_while_running_and_reset_keeps_running_controls()
{
    const QString long_clip = media.filePath("largo.mp4");
    testsupport::make_clip(long_clip, 30.0);
    const QString output = media.filePath("cancelado.ts");

    ConverterView page;
    page.add_files_list({long_clip});
    page.output_edit->setText(output);
    page.start_conversion();
    QVERIFY(page.worker);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(output), 30000);

    // Entering the page again while the job runs empties it but keeps the job's
    // controls, so no second job can start.
    page.reset_ui();
    QVERIFY(page.log_text->toPlainText().isEmpty());
    QCOMPARE(page.file_list->count(), 0);
    QVERIFY(page.output_edit->text().isEmpty());
    QVERIFY(!page.btn_convert->isEnabled());
    QVERIFY(page.btn_cancel->isEnabled());
    QVERIFY(!page.progress_ring->isHidden());
    SequenceWorker *running = page.worker;
    page.add_files_list({image});
    page.output_edit->setText(media.filePath("segundo.ts"));
    page.start_conversion();
    QCOMPARE(page.worker, running);

    page.cancel_conversion();
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(!page.btn_convert->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page.btn_convert->isEnabled(), 60000);

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    int aborting = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].text == "\nAbortando proceso a petición del usuario...")
            aborting = i;
    QVERIFY2(aborting >= 0, qPrintable(testsupport::log_text_of(page.log_text)));
    QCOMPARE(lines[aborting].colour, QString("#333333"));
    QVERIFY(aborting < lines.size() - 2);
    QCOMPARE(lines[lines.size() - 2].text, QString("\n--- ERROR ---"));
    QCOMPARE(lines.last().text, QString("Proceso cancelado por el usuario."));
    QCOMPARE(lines.last().colour, QString("#c53030"));
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(page.progress_ring->isHidden());
    QVERIFY(!testsupport::process_running(output));
    QTRY_VERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
}

void TestConverterView::destroying_the_page_ends_the_job()
{
    const QString long_clip = media.filePath("largo.mp4");
    if (!QFile::exists(long_clip))
        testsupport::make_clip(long_clip, 30.0);
    const QString output = media.filePath("cerrado.ts");

    testsupport::WarningCatcher warnings;
    auto page = std::make_unique<ConverterView>();
    page->add_files_list({long_clip});
    page->output_edit->setText(output);
    page->start_conversion();
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(output), 30000);

    page.reset();

    QVERIFY(!testsupport::process_running(output));
    QCOMPARE(testsupport::zombie_children(), 0);
    QVERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
    QVERIFY2(warnings.messages().filter("QThread").isEmpty(),
             qPrintable(warnings.messages().join('\n')));
}

QTEST_MAIN(TestConverterView)
#include "test_converter_view.moc"
