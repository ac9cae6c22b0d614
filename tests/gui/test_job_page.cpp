// The behaviour both job pages share, exercised through the converter page.
#include "gui/job_page_support.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/job_page.h"
#include "gui_views/overwrite_confirmation.h"
#include "gui_views/progress_ring.h"
#include "support/test_media.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vaskel;

class TestJobPage : public QObject {
    Q_OBJECT

private slots:
    void update_log_colours_data();
    void update_log_colours();
    void update_log_blank_adds_empty_paragraph_without_scrolling();
    void new_message_scrolls_to_the_end();

    void duration_suffix_data();
    void duration_suffix();
    void media_label_of_real_files();

    void stepper_stays_within_limits();

    void overwrite_question_names_only_the_file();
    void overwrite_box_defaults_to_no();

    void finished_handler_data();
    void finished_handler();
    void cancel_without_running_worker_does_nothing();
    void reset_brings_back_the_idle_page();

    void result_actions_pass_the_path_as_one_argument();
    void result_actions_ignore_missing_output();
    void result_actions_report_a_program_that_cannot_start();

private:
    QTemporaryDir dir;
};

void TestJobPage::update_log_colours_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("bold");

    const QString red = "#c53030", green = "#2e7d32", amber = "#c27803", grey = "#333333";
    QTest::newRow("error word") << "Error: Faltan imágenes o archivo de salida." << red << true;
    QTest::newRow("upper-case ERROR verdict") << "\n--- ERROR ---" << red << true;
    QTest::newRow("falló") << "FFmpeg falló al unir los segmentos." << red << true;
    QTest::newRow("excede") << "El archivo excede el límite" << red << true;
    QTest::newRow("cancelado") << "Proceso cancelado por el usuario." << red << true;
    QTest::newRow("red searched before green") << "ÉXITO parcial con Error" << red << true;
    QTest::newRow("success verdict") << "\n--- ÉXITO ---" << green << true;
    QTest::newRow("completada con éxito") << "Secuencia completada con éxito." << green << true;
    QTest::newRow("completado exitosamente") << "Proceso completado exitosamente." << green << true;
    QTest::newRow("stream check conforms")
        << "Verificación del flujo: conforme (PCR máx. 20,0 ms, 10,00 Mbit/s constante)" << green
        << true;
    QTest::newRow("stream check failed")
        << "Verificación del flujo: falló en 1 de 27 comprobaciones: PCR cada 60,0 ms." << red
        << true;
    QTest::newRow("green searched before amber")
        << "Iniciando y completado exitosamente" << green << true;
    QTest::newRow("aviso") << "Aviso: No se seleccionó audio. El carrusel se creará sin sonido."
                           << amber << false;
    QTest::newRow("uniendo after a line break")
        << "\nUniendo todos los segmentos en el archivo final..." << amber << false;
    QTest::newRow("lower-case error is no keyword") << "un error leve" << grey << false;
    QTest::newRow("lower-case éxito is no keyword") << "éxito" << grey << false;
    QTest::newRow("cancelada is no keyword")
        << "Conversión cancelada: el archivo de salida ya existe y se decidió no sobrescribir."
        << grey << false;
    QTest::newRow("abortado") << "Proceso abortado por seguridad." << grey << false;
    QTest::newRow("abortando") << "\nAbortando proceso a petición del usuario..." << grey << false;
    QTest::newRow("several lines, one paragraph")
        << "Error en procesamiento (Código: 1).\nDetalle de FFmpeg:\nlinea" << red << true;
    QTest::newRow("markup in a file name is shown as written")
        << "\nProcesando elemento 1 de 1: a <i>b</i> & c&lt;.mp4" << amber << false;
}

void TestJobPage::update_log_colours()
{
    QFETCH(QString, message);
    QFETCH(QString, colour);
    QFETCH(bool, bold);

    ConverterView page;
    page.update_log(message);
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, message);
    QCOMPARE(lines[0].colour, colour);
    QCOMPARE(lines[0].bold, bold);
    if (bold)
        QCOMPARE(lines[0].pixel_size, 14);
}

// Shows `page` with a log longer than its pane, scrolled to the top.
static QScrollBar *scrolled_up_long_log(ConverterView &page)
{
    page.resize(900, 700);
    page.show();
    for (int i = 0; i < 80; ++i)
        page.update_log(QString("linea %1").arg(i));
    QScrollBar *bar = page.log_text->verticalScrollBar();
    bar->setValue(0);
    return bar;
}

void TestJobPage::update_log_blank_adds_empty_paragraph_without_scrolling()
{
    ConverterView page;
    QScrollBar *bar = scrolled_up_long_log(page);
    QVERIFY(bar->maximum() > 0);
    const int blocks = page.log_text->document()->blockCount();

    page.update_log("  \n\t ");
    QCOMPARE(page.log_text->document()->blockCount(), blocks + 1);
    QCOMPARE(page.log_text->document()->lastBlock().text(), QString());
    QCOMPARE(bar->value(), 0);
}

void TestJobPage::new_message_scrolls_to_the_end()
{
    ConverterView page;
    QScrollBar *bar = scrolled_up_long_log(page);
    page.update_log("Procesando la última");
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestJobPage::duration_suffix_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("hours") << true << 3725.0 << " (01:02:05)";
    QTest::newRow("under a minute") << true << 59.0 << " (00:59)";
    QTest::newRow("fractions are cut") << true << 59.99 << " (00:59)";
    QTest::newRow("exactly an hour") << true << 3600.0 << " (01:00:00)";
    QTest::newRow("just under an hour") << true << 3599.0 << " (59:59)";
    QTest::newRow("zero") << true << 0.0 << " (00:00)";
    QTest::newRow("a hundred hours") << true << 360000.0 << " (100:00:00)";
    QTest::newRow("no duration") << false << 0.0 << "";
}

void TestJobPage::duration_suffix()
{
    QFETCH(bool, known);
    QFETCH(double, seconds);
    QFETCH(QString, suffix);
    QCOMPARE(vaskel::duration_suffix(known ? std::optional<double>(seconds) : std::nullopt),
             suffix);
}

void TestJobPage::media_label_of_real_files()
{
    const QString clip = dir.filePath("mi clip.mp4");
    testsupport::make_clip(clip, 1.0);
    const QString image = dir.filePath("foto.png");
    testsupport::make_image(image, 40, 30);
    const QString broken = dir.filePath("roto.mp4");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();

    QCOMPARE(media_label(clip), QString("mi clip.mp4 (00:01)"));
    QCOMPARE(media_label(image), QString("foto.png"));
    QCOMPARE(media_label(broken), QString("roto.mp4"));
    QCOMPARE(media_label(dir.filePath("falta.mp4")), QString("falta.mp4"));
}

void TestJobPage::stepper_stays_within_limits()
{
    ConverterView page;
    QCOMPARE(page.dur_value, 5);
    QCOMPARE(page.lbl_dur_value->text(), QString("5"));

    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(page.btn_dur_minus, Qt::LeftButton);
    QCOMPARE(page.dur_value, 1);
    QCOMPARE(page.lbl_dur_value->text(), QString("1"));
    QVERIFY(page.btn_dur_minus->isEnabled());

    QTest::mouseClick(page.btn_dur_plus, Qt::LeftButton);
    QCOMPARE(page.lbl_dur_value->text(), QString("2"));

    page.dur_value = 3599;
    page.increase_duration();
    QCOMPARE(page.dur_value, 3600);
    QCOMPARE(page.lbl_dur_value->text(), QString("3600"));
    page.increase_duration();
    QCOMPARE(page.dur_value, 3600);
    QVERIFY(page.btn_dur_plus->isEnabled());
}

void TestJobPage::overwrite_question_names_only_the_file()
{
    QCOMPARE(overwrite_question("/home/ana/mis vídeos/Video01.ts"),
             QString("El archivo 'Video01.ts' ya existe.\n¿Desea reemplazarlo?"));
}

void TestJobPage::overwrite_box_defaults_to_no()
{
#ifdef Q_OS_WIN
    QSKIP("Windows asks through MessageBoxW");
#endif
    ConverterView page;
    page.show();
    const QString path = dir.filePath("salida.ts");

    for (const bool accept : {true, false}) {
        QString title, text;
        bool parented = false, no_is_default = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            parented = box->parentWidget() == &page;
            no_is_default = box->defaultButton() == box->button(QMessageBox::No);
            QVERIFY(box->button(QMessageBox::Yes));
            if (accept)
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(ask_overwrite(&page, path), accept);
        QCOMPARE(title, QString("Confirmar guardar como"));
        QCOMPARE(text, QString("El archivo 'salida.ts' ya existe.\n¿Desea reemplazarlo?"));
        QVERIFY(parented);
        QVERIFY(no_is_default);
    }
}

void TestJobPage::finished_handler_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("colour");
    QTest::newRow("success") << true << "Secuencia completada con éxito."
                             << "\n--- ÉXITO ---"
                             << "#2e7d32";
    QTest::newRow("failure") << false << "FFmpeg falló al unir los segmentos."
                             << "\n--- ERROR ---"
                             << "#c53030";
}

void TestJobPage::finished_handler()
{
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, verdict);
    QFETCH(QString, colour);

    ConverterView page;
    page.btn_convert->setEnabled(false);
    page.btn_cancel->setEnabled(true);
    page.progress_ring->show();

    page.conversion_finished(success, message);

    QVERIFY(page.progress_ring->isHidden());
    QVERIFY(page.btn_convert->isEnabled());
    QVERIFY(!page.btn_cancel->isEnabled());
    QCOMPARE(page.btn_open_result->isHidden(), !success);
    QCOMPARE(page.btn_play_result->isHidden(), !success);
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].text, verdict);
    QCOMPARE(lines[0].colour, colour);
    QVERIFY(lines[0].bold);
    QCOMPARE(lines[1].text, message);
    QCOMPARE(lines[1].colour, colour);
}

void TestJobPage::cancel_without_running_worker_does_nothing()
{
    ConverterView page;
    QTest::mouseClick(page.btn_cancel, Qt::LeftButton);  // disabled: no effect
    page.cancel_conversion();
    QVERIFY(page.log_text->toPlainText().isEmpty());
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(page.btn_convert->isEnabled());
}

void TestJobPage::reset_brings_back_the_idle_page()
{
    ConverterView page;
    const QString image = dir.filePath("r.png");
    testsupport::make_image(image, 20, 20);
    page.add_files_list({image, image});
    page.increase_duration();
    page.update_log("algo");
    page.conversion_finished(true, "Secuencia completada con éxito.");
    page.progress_ring->setValue(40);
    QVERIFY(!page.btn_open_result->isHidden());

    page.reset_ui();

    QVERIFY(page.log_text->toPlainText().isEmpty());
    QVERIFY(page.progress_ring->isHidden());
    QCOMPARE(page.progress_ring->value(), 0);
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(page.btn_play_result->isHidden());
    QCOMPARE(page.file_list->count(), 0);
    QVERIFY(page.output_edit->text().isEmpty());
    QCOMPARE(page.dur_value, 5);
    QCOMPARE(page.lbl_dur_value->text(), QString("5"));
    QVERIFY(page.btn_convert->isEnabled());
    QVERIFY(!page.btn_cancel->isEnabled());
}

namespace {

// A stand-in for the desktop's opener on PATH that records how it was called.
struct RecordingOpener {
    QTemporaryDir bin;
    QString record;
    QByteArray saved_path = qgetenv("PATH");

    explicit RecordingOpener(const QString &record_file) : record(record_file)
    {
        QFile script(bin.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$#\" > \"$VASKEL_OPEN_RECORD.tmp\"\n"
                     "printf '%s' \"$1\" >> \"$VASKEL_OPEN_RECORD.tmp\"\n"
                     "mv \"$VASKEL_OPEN_RECORD.tmp\" \"$VASKEL_OPEN_RECORD\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VASKEL_OPEN_RECORD", record.toLocal8Bit());
        qputenv("PATH", bin.path().toLocal8Bit() + ":" + saved_path);
    }
    ~RecordingOpener() { qputenv("PATH", saved_path); }

    // "count\nfirst argument", once the opener has run.
    QString recorded() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLocal8Bit(file.readAll());
    }
    void forget() { QFile::remove(record); }
};

// An empty file at `path`, standing for a finished output.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

void TestJobPage::result_actions_pass_the_path_as_one_argument()
{
#ifndef Q_OS_LINUX
    QSKIP("xdg-open is the opener on Linux");
#endif
    RecordingOpener opener(dir.filePath("opened.txt"));
    QDir(dir.path()).mkpath("carpeta con 'comillas' y $signos");
    const QString folder = dir.filePath("carpeta con 'comillas' y $signos");
    const QString output = folder + "/mi \"video\"; final.ts";
    touch(output);

    ConverterView page;
    page.output_edit->setText(output);

    page.open_result();
    QTRY_COMPARE_WITH_TIMEOUT(opener.recorded(), "1\n" + folder, 10000);
    opener.forget();
    page.play_result();
    QTRY_COMPARE_WITH_TIMEOUT(opener.recorded(), "1\n" + output, 10000);
    QVERIFY(page.log_text->toPlainText().isEmpty());
}

void TestJobPage::result_actions_ignore_missing_output()
{
#ifndef Q_OS_LINUX
    QSKIP("xdg-open is the opener on Linux");
#endif
    RecordingOpener opener(dir.filePath("never.txt"));
    ConverterView page;
    for (const QString &output : {QString(), dir.filePath("no-existe.ts")}) {
        page.output_edit->setText(output);
        page.open_result();
        page.play_result();
    }
    QTest::qWait(500);
    QCOMPARE(opener.recorded(), QString());
    QVERIFY(page.log_text->toPlainText().isEmpty());
}

void TestJobPage::result_actions_report_a_program_that_cannot_start()
{
#ifndef Q_OS_LINUX
    QSKIP("xdg-open is the opener on Linux");
#endif
    const QByteArray saved_path = qgetenv("PATH");
    QTemporaryDir empty_bin;
    qputenv("PATH", empty_bin.path().toLocal8Bit());
    const QString output = dir.filePath("existe.ts");
    touch(output);

    ConverterView page;
    page.output_edit->setText(output);
    page.open_result();
    page.play_result();
    qputenv("PATH", saved_path);

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].text.startsWith("No se pudo abrir la carpeta: ") && lines[0].text.size() > 29,
             qPrintable(lines[0].text));
    QVERIFY2(lines[1].text.startsWith("No se pudo reproducir el archivo: ")
                 && lines[1].text.size() > 34,
             qPrintable(lines[1].text));
}

QTEST_MAIN(TestJobPage)
#include "test_job_page.moc"
