// The behaviour both job pages share, exercised through the converter page.
#include "gui/job_page_support.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/job_page.h"
#include "gui_views/overwrite_confirmation.h"
#include "gui_views/progress_ring.h"
#include "gui_views/progress_texts.h"
#include "support/test_media.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace vaskel;

// Tests for behaviour the job pages share, all run on a ConverterView. Each slot that has a
// matching _data slot runs once per row that the _data slot adds.
class TestJobPage : public QObject {
    Q_OBJECT

private slots:
    void update_log_colours_data();
    void update_log_colours();
    void update_log_blank_adds_empty_paragraph_without_scrolling();
    void new_message_scrolls_to_the_end();

    void duration_suffix_data();
    void duration_suffix();

    void stepper_stays_within_limits();

    void overwrite_question_names_only_the_file();
    void overwrite_box_defaults_to_no();

    void finished_handler_data();
    void finished_handler();
    void cancel_without_running_worker_does_nothing();
    void reset_brings_back_the_idle_page();

    void result_actions_pass_the_path_as_one_argument();
    void result_actions_ignore_missing_output();
    void result_actions_report_a_failing_opener_data();
    void result_actions_report_a_failing_opener();

    void dialogs_open_where_the_user_was();
    void save_dialog_proposes_the_output_and_adds_ts();

    void job_time_text_data();
    void job_time_text();
    void size_and_clock_texts();

private:
    // A page whose job has written its output, for the result actions.
    ConverterView *finished_page();

    // Temporary folder shared by every test in the class. It holds the images, outputs and record
    // files, and it is removed together with the test object.
    QTemporaryDir dir;
    // Page built on the first call to finished_page and kept afterwards, so the result-action
    // tests reuse one finished job instead of converting again.
    std::unique_ptr<ConverterView> done;
    // Full path of the output that the job of `done` wrote. It is set together with `done`, so it
    // is empty until finished_page has run once.
    QString done_output;
};

// Each row gives a log message with the colour and boldness expected for it. Some rows also fix
// the order of precedence: a message holding both a red and a green keyword comes out red.
void TestJobPage::update_log_colours_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("bold");

    // Expected colours, written as the hex names the log's HTML carries. Red and green lines are
    // bold; amber and grey lines are not.
    const QString red = "#c53030", green = "#2e7d32", amber = "#c27803", grey = "#333333";
    QTest::newRow("error word") << "Error: Faltan imágenes o archivo de salida." << red << true;
    QTest::newRow("upper-case ERROR verdict") << "\n--- ERROR ---" << red << true;
    QTest::newRow("falló") << "FFmpeg falló al unir los segmentos." << red << true;
    QTest::newRow("excede") << "El archivo excede el límite" << red << true;
    QTest::newRow("cancelado") << "Proceso cancelado por el usuario." << red << true;
    // "ÉXITO parcial con Error" holds both a success word and an error word, so the red result
    // shows that error keywords are looked for first.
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
    // Green wins over amber here. With the row above, this gives the order red, then green, then
    // amber, and grey when nothing matches.
    QTest::newRow("green searched before amber")
        << "Iniciando y completado exitosamente" << green << true;
    QTest::newRow("aviso") << "Aviso: No se seleccionó audio. El carrusel se creará sin sonido."
                           << amber << false;
    QTest::newRow("uniendo after a line break")
        << "\nUniendo todos los segmentos en el archivo final..." << amber << false;
    // Keywords match only in the capitalisation listed: "Error" and "ERROR" turn red, but "error"
    // in lower case stays grey.
    QTest::newRow("lower-case error is no keyword") << "un error leve" << grey << false;
    QTest::newRow("lower-case éxito is no keyword") << "éxito" << grey << false;
    // Only "cancelado" is a keyword, so the feminine "cancelada" leaves the line grey.
    QTest::newRow("cancelada is no keyword")
        << "Conversión cancelada: el archivo de salida ya existe y se decidió no sobrescribir."
        << grey << false;
    QTest::newRow("abortado") << "Proceso abortado por seguridad." << grey << false;
    QTest::newRow("abortando") << "\nAbortando proceso a petición del usuario..." << grey << false;
    // A message with embedded line breaks is still one log line, coloured by a keyword found in
    // its first part.
    QTest::newRow("several lines, one paragraph")
        << "Error en procesamiento (Código: 1).\nDetalle de FFmpeg:\nlinea" << red << true;
    // Angle brackets and ampersands in a file name must come back exactly as written, so the log
    // must take the message as plain text and not as markup.
    QTest::newRow("markup in a file name is shown as written")
        << "\nProcesando elemento 1 de 1: a <i>b</i> & c&lt;.mp4" << amber << false;
}

// Reads the single logged line back through the test helper and compares its text, colour and
// weight. Bold lines are also expected at a 14-pixel font size.
void TestJobPage::update_log_colours()
{
    QFETCH(QString, message);
    QFETCH(QString, colour);
    QFETCH(bool, bold);

    // A fresh page for each row, so lines from earlier rows never show up.
    ConverterView page;
    page.update_log(message);
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    // Exactly one line, even for messages that start with a line break or contain several line
    // breaks.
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
    // The page is sized and shown so the log pane has real geometry. The 80 lines then overflow
    // it, and the scroll bar gets a non-zero maximum.
    page.resize(900, 700);
    page.show();
    for (int i = 0; i < 80; ++i)
        page.update_log(QString("linea %1").arg(i));
    QScrollBar *bar = page.log_text->verticalScrollBar();
    // Scrolled to the top so the caller can tell whether an update moves the view.
    bar->setValue(0);
    return bar;
}

// A message of only whitespace adds one empty paragraph and leaves the scroll position where the
// user left it.
void TestJobPage::update_log_blank_adds_empty_paragraph_without_scrolling()
{
    ConverterView page;
    QScrollBar *bar = scrolled_up_long_log(page);
    QVERIFY(bar->maximum() > 0);
    // Block count before the blank message, so the test can check that exactly one block is added.
    const int blocks = page.log_text->document()->blockCount();

    page.update_log("  \n\t ");
    QCOMPARE(page.log_text->document()->blockCount(), blocks + 1);
    QCOMPARE(page.log_text->document()->lastBlock().text(), QString());
    QCOMPARE(bar->value(), 0);
}

// Unlike a blank message, a message with text moves the log to its end even when the user has
// scrolled up.
void TestJobPage::new_message_scrolls_to_the_end()
{
    ConverterView page;
    QScrollBar *bar = scrolled_up_long_log(page);
    page.update_log("Procesando la última");
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

// Each row maps seconds to the suffix shown after a duration. Below an hour it is mm:ss; from 3600
// on, hours are added; fractions are cut. For example, 3725 s is 1 h 2 min 5 s, giving "
// (01:02:05)".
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
    // Hours are not capped at two digits: 360000 s gives 100 hours.
    QTest::newRow("a hundred hours") << true << 360000.0 << " (100:00:00)";
    // An unknown duration gives an empty suffix, not " (00:00)".
    QTest::newRow("no duration") << false << 0.0 << "";
}

void TestJobPage::duration_suffix()
{
    QFETCH(bool, known);
    QFETCH(double, seconds);
    QFETCH(QString, suffix);
    // When known is false, std::nullopt is passed, so the seconds value in that row is never read.
    QCOMPARE(vaskel::duration_suffix(known ? std::optional<double>(seconds) : std::nullopt),
             suffix);
}

// The duration stepper starts at 5 and stops at 1 and at 3600. Its buttons stay enabled at both
// limits, where a click simply changes nothing.
void TestJobPage::stepper_stays_within_limits()
{
    ConverterView page;
    QCOMPARE(page.dur_value, 5);
    QCOMPARE(page.lbl_dur_value->text(), QString("5"));

    // Without a lower limit, ten clicks from 5 would reach -5; the value must stop at 1.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(page.btn_dur_minus, Qt::LeftButton);
    QCOMPARE(page.dur_value, 1);
    QCOMPARE(page.lbl_dur_value->text(), QString("1"));
    QVERIFY(page.btn_dur_minus->isEnabled());

    QTest::mouseClick(page.btn_dur_plus, Qt::LeftButton);
    QCOMPARE(page.lbl_dur_value->text(), QString("2"));

    // Set directly to one below the upper limit instead of clicking thousands of times. Only the
    // increase that follows is expected to update the label.
    page.dur_value = 3599;
    page.increase_duration();
    QCOMPARE(page.dur_value, 3600);
    QCOMPARE(page.lbl_dur_value->text(), QString("3600"));
    page.increase_duration();
    QCOMPARE(page.dur_value, 3600);
    QVERIFY(page.btn_dur_plus->isEnabled());
}

// Only the file name goes into the question; the folder part of the path is dropped.
void TestJobPage::overwrite_question_names_only_the_file()
{
    QCOMPARE(overwrite_question("/home/ana/mis vídeos/Video01.ts"),
             QString("El archivo 'Video01.ts' ya existe.\n¿Desea reemplazarlo?"));
}

// Shows the overwrite question as a real modal box and answers it from a timer, once with Yes and
// once with Escape. Each time it checks the box's title, text, parent and default button.
void TestJobPage::overwrite_box_defaults_to_no()
{
#ifdef Q_OS_WIN
    // On Windows the question is asked through a native box, which QApplication::activeModalWidget
    // cannot see.
    QSKIP("Windows asks through MessageBoxW");
#endif
    ConverterView page;
    page.show();
    const QString path = dir.filePath("salida.ts");

    for (const bool accept : {true, false}) {
        QString title, text;
        bool parented = false, no_is_default = false;
        // A zero-delay timer fires only once ask_overwrite has opened its modal box and entered
        // that box's event loop, so the lambda finds the box as the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            parented = box->parentWidget() == &page;
            // Read inside the lambda because the box no longer exists once ask_overwrite returns.
            no_is_default = box->defaultButton() == box->button(QMessageBox::No);
            QVERIFY(box->button(QMessageBox::Yes));
            if (accept)
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // Escape must give false, the same answer as No, so dismissing the box never overwrites
        // the file.
        QCOMPARE(ask_overwrite(&page, path), accept);
        QCOMPARE(title, QString("Confirmar guardar como"));
        QCOMPARE(text, QString("El archivo 'salida.ts' ya existe.\n¿Desea reemplazarlo?"));
        QVERIFY(parented);
        QVERIFY(no_is_default);
    }
}

// Each row pairs a job outcome with the verdict line and colour that the finished handler must log
// before the job's own message.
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

// Puts the page into its running state by hand. It then checks that conversion_finished restores
// the idle controls, shows the result buttons only on success, and logs the verdict followed by
// the message in the same colour.
void TestJobPage::finished_handler()
{
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, verdict);
    QFETCH(QString, colour);

    ConverterView page;
    // Button states as during a job, so every check below sees a change made by the handler
    // itself.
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

// With no worker running, neither a click on the disabled Cancel button nor a direct call to
// cancel_conversion may log anything or change the buttons.
void TestJobPage::cancel_without_running_worker_does_nothing()
{
    ConverterView page;
    QTest::mouseClick(page.btn_cancel, Qt::LeftButton);  // disabled: no effect
    page.cancel_conversion();
    QVERIFY(page.log_text->toPlainText().isEmpty());
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(page.btn_convert->isEnabled());
}

// Changes each part of the page that reset_ui must undo, then checks the idle state: empty log,
// list and output field, hidden ring and result buttons, and a duration of 5 again.
void TestJobPage::reset_brings_back_the_idle_page()
{
    ConverterView page;
    const QString image = dir.filePath("r.png");
    testsupport::make_image(image, 20, 20);
    // Two list entries, plus the duration change below, give reset_ui something to clear.
    page.add_files_list({image, image});
    page.increase_duration();
    page.update_log("algo");
    page.conversion_finished(true, "Secuencia completada con éxito.");
    // The ring value is set after the finish handler, so a non-zero value is still there for the
    // reset to clear.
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

// Runs one real conversion the first time it is called and returns the cached page after that. The
// job converts one 32x32 image for 1 second. If the job fails or takes too long, the whole test
// run stops, with the log in the message.
ConverterView *TestJobPage::finished_page()
{
    if (done)
        return done.get();
    // Quotes, blanks and a dollar sign: each reaches the opener as part of one argument.
    QDir(dir.path()).mkpath("carpeta con 'comillas' y $signos");
    // The file name adds double quotes and a semicolon, characters that a shell would split on or
    // stop at.
    done_output = dir.filePath("carpeta con 'comillas' y $signos/mi \"video\"; final.ts");
    const QString image = dir.filePath("cuadro.png");
    testsupport::make_image(image, 32, 32);
    done = std::make_unique<ConverterView>();
    done->add_files_list({image});
    done->output_edit->setText(done_output);
    // Four decreases take the duration from 5 down to 1 second, which keeps the job short.
    for (int i = 0; i < 4; ++i)
        done->decrease_duration();
    done->start_conversion();
    // Waits up to two minutes. A visible open-result button is how a successful job is told apart
    // from a failed one.
    if (!QTest::qWaitFor([this] { return !done->job_running(); }, 120000)
        || done->btn_open_result->isHidden())
        qFatal("the result actions need a finished job: %s",
               qPrintable(testsupport::log_text_of(done->log_text)));
    // The line naming the output comes last, once its length is probed.
    if (!QTest::qWaitFor(
            [this] { return testsupport::log_text_of(done->log_text).contains("Archivo: "); }))
        qFatal("no line names the output: %s",
               qPrintable(testsupport::log_text_of(done->log_text)));
    return done.get();
}

// Opening the result must pass the output's folder, and playing it must pass the file itself. Each
// expected record is "1", a newline, then the path, meaning the path arrived as a single argument.
void TestJobPage::result_actions_pass_the_path_as_one_argument()
{
#ifndef Q_OS_LINUX
    // The opener and its record file are only checked on Linux.
    QSKIP("xdg-open is the opener on Linux");
#endif
    ConverterView *page = finished_page();
    testsupport::RecordingOpener opener(dir.filePath("opened.txt"));
    const int lines_before = testsupport::log_lines(page->log_text).size();

    page->open_result();
    // Each comparison keeps retrying for up to 10 s, because the opener runs as a separate
    // process.
    QTRY_COMPARE_WITH_TIMEOUT(opener.recorded(), "1\n" + QFileInfo(done_output).path(), 10000);
    opener.forget();
    page->play_result();
    QTRY_COMPARE_WITH_TIMEOUT(opener.recorded(), "1\n" + done_output, 10000);
    // A short wait lets any late log line arrive before the test checks that successful opens log
    // nothing.
    QTest::qWait(100);
    QCOMPARE(testsupport::log_lines(page->log_text).size(), lines_before);
}

// Neither a page that never ran a job nor one whose output has been moved away may start the
// opener or write to its log.
void TestJobPage::result_actions_ignore_missing_output()
{
#ifndef Q_OS_LINUX
    QSKIP("xdg-open is the opener on Linux");
#endif
    ConverterView *page = finished_page();
    testsupport::RecordingOpener opener(dir.filePath("never.txt"));
    const int lines_before = testsupport::log_lines(page->log_text).size();

    // A page without a job has nothing to open, whatever its output field says.
    ConverterView fresh;
    fresh.output_edit->setText(done_output);
    fresh.open_result();
    fresh.play_result();
    // Nor does a page whose job's file is gone.
    const QString aside = done_output + ".aparte";
    // The output is renamed aside instead of deleted, so it can be put back for the other tests
    // that reuse the finished page.
    QVERIFY(QFile::rename(done_output, aside));
    page->open_result();
    page->play_result();
    // Half a second gives any opener that was wrongly started time to leave a record.
    QTest::qWait(500);
    QVERIFY(QFile::rename(aside, done_output));

    // An empty record means the opener never ran.
    QCOMPARE(opener.recorded(), QString());
    QVERIFY(fresh.log_text->toPlainText().isEmpty());
    QCOMPARE(testsupport::log_lines(page->log_text).size(), lines_before);
}

// In one row the opener exits with code 3; in the other, PATH is emptied so the opener cannot be
// found. `reason` is the text expected right after each message's prefix.
void TestJobPage::result_actions_report_a_failing_opener_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("opener exits 3")
        << true << "xdg-open falló con el código de salida 3. Archivo: ";
    QTest::newRow("no opener") << false << "xdg-open falló al iniciarse (";
}

// A failure that shows only in the opener's exit status, or an opener that is not
// there at all, is said in the log in the error colour, with the file's path.
void TestJobPage::result_actions_report_a_failing_opener()
{
#ifndef Q_OS_LINUX
    QSKIP("xdg-open is the opener on Linux");
#endif
    QFETCH(bool, installed);
    QFETCH(QString, reason);
    ConverterView *page = finished_page();
    const int lines_before = testsupport::log_lines(page->log_text).size();
    {
        // The 3 matches the exit code named in the first row's reason.
        testsupport::RecordingOpener opener(dir.filePath("failed.txt"), 3);
        if (!installed) {
            // A new, empty folder as the only PATH entry means xdg-open cannot be found.
            QTemporaryDir empty_bin;
            qputenv("PATH", empty_bin.path().toLocal8Bit());
        }
        page->open_result();
        page->play_result();
        // Each of the two calls must add exactly one line. The braces end the opener's scope only
        // once both lines are in.
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::log_lines(page->log_text).size(), lines_before + 2,
                                  10000);
    }
    // The two openers run side by side; their failures come in the order they end.
    QList<testsupport::LogLine> lines = testsupport::log_lines(page->log_text).mid(lines_before);
    // Sorting by text puts the folder message first, since "No se pudo abrir" sorts before "No se
    // pudo reproducir". That matches the order of the prefixes.
    std::sort(lines.begin(), lines.end(),
              [](const testsupport::LogLine &a, const testsupport::LogLine &b) {
                  return a.text < b.text;
              });
    const QStringList prefixes = {"No se pudo abrir la carpeta: ",
                                  "No se pudo reproducir el archivo: "};
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(lines[i].text.startsWith(prefixes[i] + reason), qPrintable(lines[i].text));
        QVERIFY2(lines[i].text.contains(done_output), qPrintable(lines[i].text));
        QCOMPARE(lines[i].colour, QString("#c53030"));
        QVERIFY(lines[i].bold);
    }
}

// The add dialogs open in the folder last chosen from, remembered in the settings
// (a temporary location here) so the next run finds it too.
void TestJobPage::dialogs_open_where_the_user_was()
{
    // Settings are pointed at a temporary folder, so the remembered directory neither reads nor
    // changes the user's own settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QDir(dir.path()).mkpath("fotos");
    const QString photo = dir.filePath("fotos/playa.png");
    testsupport::make_image(photo, 16, 16);

    ConverterView page;
    QString seen;
    // Inside the modal file dialog that add_files opens, picks the photo just as a user would.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->setDirectory(QFileInfo(photo).path());
        dialog->selectFile(photo);
        static_cast<QDialog *>(dialog)->accept();
    });
    page.add_files();
    QCOMPARE(page.file_list->count(), 1);
    // The item's UserRole data holds the full path of the chosen file.
    QCOMPARE(page.file_list->item(0)->data(Qt::UserRole).toString(), photo);

    ConverterView later;  // as after a restart: only the settings carry the folder
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = dialog->directory().absolutePath();
        // Cancelling the dialog adds nothing, so the list must stay empty.
        dialog->reject();
    });
    later.add_files();
    QCOMPARE(seen, QFileInfo(photo).path());
    QCOMPARE(later.file_list->count(), 0);
}

// Adding a file proposes an output in that file's folder. The save dialog opens there with the
// proposed name, and a name typed without an extension gets ".ts" added.
void TestJobPage::save_dialog_proposes_the_output_and_adds_ts()
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QDir(dir.path()).mkpath("salidas");
    const QString clip_dir = dir.filePath("salidas");
    const QString image = clip_dir + "/uno.png";
    testsupport::make_image(image, 16, 16);

    ConverterView page;
    page.add_files_list({image});
    // Adding an image fills the empty output field with Video01.ts in the image's folder.
    QCOMPARE(page.output_edit->text(), clip_dir + "/Video01.ts");

    QString directory, proposed;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        directory = dialog->directory().absolutePath();
        // "fileNameEdit" is the object name of the name field in Qt's widget-based file dialog.
        // The test reads the proposed name from it and types a new one.
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        proposed = name->text();
        name->setText("programa");
        static_cast<QDialog *>(dialog)->accept();
    });
    page.browse_output();
    QCOMPARE(directory, clip_dir);
    QCOMPARE(proposed, QString("Video01.ts"));
    // "programa", typed without an extension, comes back as programa.ts.
    QCOMPARE(page.output_edit->text(), clip_dir + "/programa.ts");
}

// Each row fixes when a remaining-time estimate is shown. There is none at 4999 ms, none at 1 %
// and none at 100 %. Otherwise the estimate is elapsed × (100 − percent) / percent, so 30 s at 25
// % gives 30 × 75 / 25 = 90 s, shown as ~1:30.
void TestJobPage::job_time_text_data()
{
    QTest::addColumn<qint64>("elapsed_ms");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << 0 << "Transcurrido: 0:00";
    // 4999 ms shows as 0:04, because elapsed seconds are cut rather than rounded.
    QTest::newRow("too early for an estimate") << qint64(4999) << 50 << "Transcurrido: 0:04";
    QTest::newRow("too little done") << qint64(60000) << 1 << "Transcurrido: 1:00";
    QTest::newRow("estimate") << qint64(30000) << 25 << "Transcurrido: 0:30\nRestante: ~1:30";
    // 10.5 s at 50 % leaves 10.5 s, which is shown as ~0:11 because the remaining time is rounded
    // up.
    QTest::newRow("estimate rounds up")
        << qint64(10500) << 50 << "Transcurrido: 0:10\nRestante: ~0:11";
    QTest::newRow("hours") << qint64(3725000) << 50 << "Transcurrido: 1:02:05\nRestante: ~1:02:05";
    QTest::newRow("done") << qint64(90000) << 100 << "Transcurrido: 1:30";
}

void TestJobPage::job_time_text()
{
    QFETCH(qint64, elapsed_ms);
    QFETCH(int, percent);
    QFETCH(QString, text);
    QCOMPARE(vaskel::job_time_text(elapsed_ms, percent), text);
}

// clock_text moves from m:ss to h:mm:ss at one hour. size_text uses decimal units with one decimal
// after a comma: 2 345 678 901 bytes is 2,3 GB. output_summary adds the duration only when one is
// known.
void TestJobPage::size_and_clock_texts()
{
    QCOMPARE(vaskel::clock_text(0), QString("0:00"));
    QCOMPARE(vaskel::clock_text(30), QString("0:30"));
    QCOMPARE(vaskel::clock_text(754), QString("12:34"));
    QCOMPARE(vaskel::clock_text(3600), QString("1:00:00"));
    QCOMPARE(vaskel::size_text(37'500'000), QString("37,5 MB"));
    QCOMPARE(vaskel::size_text(2'345'678'901), QString("2,3 GB"));
    QCOMPARE(vaskel::size_text(1'234), QString("1,2 kB"));
    QCOMPARE(vaskel::output_summary("/ruta/Video01.ts", 37'500'000, 30),
             QString("Archivo: /ruta/Video01.ts (37,5 MB, 0:30)"));
    QCOMPARE(vaskel::output_summary("/ruta/Video01.ts", 37'500'000, std::nullopt),
             QString("Archivo: /ruta/Video01.ts (37,5 MB)"));
}

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot, including
// every data row.
QTEST_MAIN(TestJobPage)
#include "test_job_page.moc"
