// The carousel page driven through its own slots, with real files and the real
// encoder.
#include "app_core/encoder/encoder_program.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "gui/job_page_support.h"
#include "gui_views/carousel_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/icon_helper.h"
#include "gui_views/overwrite_confirmation.h"
#include "gui_views/progress_ring.h"
#include "support/test_media.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vaskel;

namespace {

// Three minutes per job, because these jobs run the real encoder.
constexpr int kJobTimeout = 180000;

// Reads each entry's full path from Qt::UserRole. The visible text is only the file name, as in
// "dos.JPG".
QStringList entry_paths(const CarouselView &page)
{
    QStringList paths;
    for (int row = 0; row < page.img_list->count(); ++row)
        paths << page.img_list->item(row)->data(Qt::UserRole).toString();
    return paths;
}

// Gives the index of the first line starting with `prefix`, or -1. The tests use "> 0" for a line
// that follows the first one and "< 0" for a line that is absent.
int line_index(const QList<testsupport::LogLine> &lines, const QString &prefix)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].text.startsWith(prefix))
            return i;
    return -1;
}

}  // namespace

class TestCarouselView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void drop_sorts_images_and_audio();
    void remove_images_keeps_audio_and_output();
    void reset_forgets_the_audio();

    void missing_input_starts_nothing();
    void declined_overwrite_starts_nothing();
    void carousel_with_dropped_audio_succeeds();
    void deleted_image_fails_before_the_encoder();
    void deleted_audio_is_a_validation_error();
    void cancel_without_audio();
    void preparation_runs_beside_the_window();
    void destroying_the_page_ends_the_job();

private:
    void check_no_job_files(const CarouselView &page);

    QTemporaryDir media;     // inputs and outputs
    QTemporaryDir job_temp;  // the system temporary area seen by the jobs
    QString image_a, image_b, audio_a, audio_b;
};

// TMPDIR points at job_temp, so every job file lands where check_no_job_files looks, and the
// QCOMPARE confirms that Qt's temporary path follows it. The four inputs are made once for all
// tests: two images of different shape and colour, and 1 s and 2 s audio files. One name has a
// space, and one extension is upper-case.
void TestCarouselView::initTestCase()
{
    QVERIFY(media.isValid() && job_temp.isValid());
    qputenv("TMPDIR", job_temp.path().toLocal8Bit());
    QCOMPARE(QDir::tempPath(), job_temp.path());

    image_a = media.filePath("uno.png");
    testsupport::make_image(image_a, 64, 48, "#cc3333");
    image_b = media.filePath("dos.JPG");
    testsupport::make_image(image_b, 48, 64, "#33cc33");
    audio_a = media.filePath("fondo.mp3");
    testsupport::make_audio(audio_a, 1.0);
    audio_b = media.filePath("otro fondo.wav");
    testsupport::make_audio(audio_b, 2.0);
}

void TestCarouselView::cleanup()
{
    // Puts back the real question after the tests that replace it, so one test's stub never
    // answers in the next test.
    overwrite_confirmation() = ask_overwrite;
}

// The job's directory, list and frames go before its `finished` reaches the page.
void TestCarouselView::check_no_job_files(const CarouselView &)
{
    // On failure, the message lists the leftover entries. The page argument is not used.
    QVERIFY2(testsupport::dir_entries(job_temp.path()).isEmpty(),
             qPrintable(testsupport::dir_entries(job_temp.path()).join(", ")));
}

// Six files are dropped in one go. Only the png and the JPG become entries, in drop order, and the
// bmp does not. The last audio file dropped, audio_b, becomes the audio.
void TestCarouselView::drop_sorts_images_and_audio()
{
    const QString bmp = media.filePath("viejo.bmp");
    testsupport::make_image(bmp, 8, 8);
    const QString m4a = media.filePath("tono.m4a");
    QFile(m4a).open(QIODevice::WriteOnly);

    CarouselView page;
    page.resize(700, 700);
    page.show();
    testsupport::drop_urls(page.img_list->viewport(),
                           {QUrl::fromLocalFile(audio_a), QUrl::fromLocalFile(image_b),
                            QUrl::fromLocalFile(bmp), QUrl::fromLocalFile(m4a),
                            QUrl::fromLocalFile(audio_b), QUrl::fromLocalFile(image_a)});

    QCOMPARE(entry_paths(page), QStringList({image_b, image_a}));
    QCOMPARE(page.img_list->item(0)->text(), QString("dos.JPG"));
    // QIcon has no equality, so the icons are compared as 24x24 renderings. "#463a86" is kPurple,
    // the icon colour on light entries.
    QCOMPARE(page.img_list->item(0)->icon().pixmap(24, 24).toImage(),
             icon("mdi.image", "#463a86").pixmap(24, 24).toImage());
    QCOMPARE(page.audio_path, audio_b);
    // The name shows at once, the duration once the background probe answers.
    QCOMPARE(page.audio_edit->text(), QString("otro fondo.wav"));
    // QTRY_COMPARE keeps the event loop running until the background probe answers. "(00:02)"
    // comes from the 2.0-second file.
    QTRY_COMPARE(page.audio_edit->text(), QString("otro fondo.wav (00:02)"));

    // A drop of one audio file replaces the audio and adds no entry; the answer for
    // an audio replaced before its probe answered never shows.
    testsupport::drop_urls(page.img_list->viewport(), {QUrl::fromLocalFile(audio_b)});
    // audio_b is dropped again and then audio_a straight after, so audio_b's probe may answer
    // after it was replaced.
    testsupport::drop_urls(page.img_list->viewport(), {QUrl::fromLocalFile(audio_a)});
    QCOMPARE(page.img_list->count(), 2);
    QCOMPARE(page.audio_path, audio_a);
    QTRY_COMPARE(page.audio_edit->text(), QString("fondo.mp3 (00:01)"));
    // The 200 ms give a late answer for audio_b time to arrive; the text must still name audio_a.
    QTest::qWait(200);
    QCOMPARE(page.audio_edit->text(), QString("fondo.mp3 (00:01)"));
}

void TestCarouselView::remove_images_keeps_audio_and_output()
{
    CarouselView page;
    // image_a is added twice and kept twice, giving three rows; the count of 3 below depends on
    // this.
    page.add_image_items({image_a, image_b, image_a});
    page.set_audio_path(audio_a);
    page.output_edit->setText(media.filePath("c.ts"));
    QCOMPARE(page.img_list->selectionMode(), QAbstractItemView::ExtendedSelection);

    page.remove_images();  // nothing selected
    QCOMPARE(page.img_list->count(), 3);

    page.img_list->item(0)->setSelected(true);
    // Rows 0 and 2 both hold image_a, so only image_b remains.
    page.img_list->item(2)->setSelected(true);
    page.remove_images();
    QCOMPARE(entry_paths(page), QStringList({image_b}));

    page.img_list->selectAll();
    // Removing every image leaves the audio and the output field untouched.
    page.remove_images();
    QCOMPARE(page.img_list->count(), 0);
    QCOMPARE(page.audio_path, audio_a);
    QCOMPARE(page.output_edit->text(), media.filePath("c.ts"));
}

void TestCarouselView::reset_forgets_the_audio()
{
    CarouselView page;
    page.add_image_items({image_a});
    page.set_audio_path(audio_a);
    page.output_edit->setText(media.filePath("c.ts"));
    // One increase and a finished job, so that reset has a changed duration, a log and a result
    // button to undo; dur_value must be back at 5 afterwards.
    page.increase_duration();
    page.creation_finished(true, "Proceso completado exitosamente.");

    page.reset_ui();
    QVERIFY(page.audio_path.isEmpty());
    QVERIFY(page.audio_edit->text().isEmpty());
    QCOMPARE(page.img_list->count(), 0);
    QVERIFY(page.output_edit->text().isEmpty());
    QCOMPARE(page.dur_value, 5);
    QVERIFY(page.log_text->toPlainText().isEmpty());
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(page.btn_create->isEnabled());
    QVERIFY(!page.btn_cancel->isEnabled());

    page.set_audio_path(audio_b);
    // An empty path clears both the stored audio and the field.
    page.set_audio_path(QString());
    QVERIFY(page.audio_path.isEmpty());
    QVERIFY(page.audio_edit->text().isEmpty());
}

void TestCarouselView::missing_input_starts_nothing()
{
    CarouselView page;
    page.output_edit->setText(media.filePath("x.ts"));
    // The first call has an output but no images; the second has images but no output. Only one
    // line remains because each start clears the log first.
    page.start_creation();
    page.output_edit->clear();
    page.add_image_items({image_a});
    page.start_creation();

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, QString("Error: Faltan imágenes o archivo de salida."));
    QCOMPARE(lines[0].colour, QString("#c53030"));
    // There is no worker and no job directory, because the check comes before anything is created.
    QVERIFY(!page.worker);
    QVERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
    QVERIFY(page.btn_create->isEnabled());
}

void TestCarouselView::declined_overwrite_starts_nothing()
{
    const QString output = media.filePath("ya existe.ts");
    QFile(output).open(QIODevice::WriteOnly);
    QString asked;
    // The stub stands in for the dialog: it records the path it was asked about and declines.
    overwrite_confirmation() = [&asked](QWidget *, const QString &path) {
        asked = path;
        return false;
    };

    CarouselView page;
    page.add_image_items({image_a});
    page.output_edit->setText(output);
    page.start_creation();

    QCOMPARE(asked, output);
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, QString("Creación cancelada: el archivo de salida ya existe y se "
                                    "decidió no sobrescribir."));
    // "#333333" is the plain text colour, not the error red "#c53030" used above.
    QCOMPARE(lines[0].colour, QString("#333333"));
    QVERIFY(!page.worker);
    QVERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
    QVERIFY(page.progress_ring->isHidden());
}

void TestCarouselView::carousel_with_dropped_audio_succeeds()
{
    const QString output = media.filePath("carrusel.ts");
    CarouselView page;
    page.resize(700, 700);
    page.show();
    // The audio file dropped together with the images becomes the audio, not an entry.
    testsupport::drop_urls(
        page.img_list->viewport(),
        {QUrl::fromLocalFile(image_a), QUrl::fromLocalFile(image_b), QUrl::fromLocalFile(audio_a)});
    page.output_edit->setText(output);
    // Four decreases from the default duration. The output length check below expects about two
    // seconds for the two images.
    for (int i = 0; i < 4; ++i)
        page.decrease_duration();

    page.start_creation();
    QVERIFY(page.worker);
    QVERIFY(!page.btn_create->isEnabled());
    QVERIFY(page.btn_cancel->isEnabled());
    QVERIFY(page.progress_ring->isVisible());

    // The create button is enabled again only when the job has ended.
    QTRY_VERIFY_WITH_TIMEOUT(page.btn_create->isEnabled(), kJobTimeout);
    // The line naming the output follows the verdict once its length is probed.
    QTRY_VERIFY(testsupport::log_text_of(page.log_text).contains("Archivo: "));

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines[0].text, QString("Estandarizando imágenes a 1920x1080..."));
    QCOMPARE(lines[0].colour, QString("#c27803"));
    QCOMPARE(lines[1].text.left(11), QString("Iniciando: "));
    // The log shows the exact command of the worker, joined with spaces.
    QCOMPARE(lines[1].text, "Iniciando: " + page.worker->command.join(' '));
    QVERIFY(lines[1].text.startsWith("Iniciando: " + locate_encoder() + " -y "));
    QVERIFY(lines[1].text.contains(audio_a));
    QVERIFY2(lines.size() > 6, "every encoder line is logged");
    // The last three lines are the verdict heading, the success message in green, and the line
    // naming the output with its length.
    QCOMPARE(lines[lines.size() - 3].text, QString("\n--- ÉXITO ---"));
    QCOMPARE(lines[lines.size() - 2].colour, QString("#2e7d32"));
    QVERIFY(lines.last().text.startsWith("Archivo: " + output + " ("));
    QVERIFY(page.btn_open_result->isVisible());
    QVERIFY(page.btn_play_result->isVisible());
    QVERIFY(page.progress_ring->isHidden());
    // The ring is hidden at the end but keeps 100 as its value.
    QCOMPARE(page.progress_ring->value(), 100);

    const QJsonObject info = testsupport::probe(output);
    const QJsonArray video = testsupport::streams_of_type(info, "video");
    QCOMPARE(video.size(), 1);
    QCOMPARE(video[0].toObject().value("width").toInt(), 1920);
    QCOMPARE(video[0].toObject().value("height").toInt(), 1080);
    const QJsonArray audio = testsupport::streams_of_type(info, "audio");
    QCOMPARE(audio.size(), 1);
    QCOMPARE(audio[0].toObject().value("codec_name").toString(), QString("mp2"));
    const double seconds = info.value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(seconds > 1.7 && seconds < 2.6, qPrintable(QString::number(seconds)));
    check_no_job_files(page);
}

// Every image and the audio are checked before any image is standardised; the job
// ends with its verdict and nothing made.
void TestCarouselView::deleted_image_fails_before_the_encoder()
{
    // The image is added and then deleted, so its entry remains while the file is gone.
    const QString doomed = media.filePath("borrada.png");
    testsupport::make_image(doomed, 16, 16);
    CarouselView page;
    page.add_image_items({image_a, doomed});
    QFile::remove(doomed);
    page.output_edit->setText(media.filePath("nunca.ts"));
    page.set_audio_path(audio_a);

    page.start_creation();
    QTRY_VERIFY_WITH_TIMEOUT(page.btn_create->isEnabled(), kJobTimeout);

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    // Only two lines appear, with no "Estandarizando" or "Iniciando" line: the failure comes
    // before any image is standardised.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].text, QString("\n--- ERROR ---"));
    QCOMPARE(lines[1].text,
             "Error creando lista de imágenes: Archivo inválido o inexistente: " + doomed);
    QCOMPARE(lines[1].colour, QString("#c53030"));
    check_no_job_files(page);
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(page.progress_ring->isHidden());
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(!QFileInfo::exists(media.filePath("nunca.ts")));
}

void TestCarouselView::deleted_audio_is_a_validation_error()
{
    const QString doomed = media.filePath("perdido.mp3");
    testsupport::make_audio(doomed, 1.0);
    CarouselView page;
    page.add_image_items({image_a});
    page.set_audio_path(doomed);
    QFile::remove(doomed);
    page.output_edit->setText(media.filePath("nunca.ts"));

    page.start_creation();
    QTRY_VERIFY_WITH_TIMEOUT(page.btn_create->isEnabled(), kJobTimeout);

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    // The validation error is logged first, then the verdict heading, then the abort message in
    // plain colour.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].text, "Error de validación: Archivo inválido o inexistente: " + doomed);
    QCOMPARE(lines[1].text, QString("\n--- ERROR ---"));
    QCOMPARE(lines[2].text, QString("Proceso abortado por seguridad."));
    QCOMPARE(lines[2].colour, QString("#333333"));
    check_no_job_files(page);
    QVERIFY(page.progress_ring->isHidden());
}

void TestCarouselView::cancel_without_audio()
{
    QStringList images;
    // Six entries alternate between the two images, and 25 increases make the job long enough to
    // cancel while it runs.
    for (int i = 0; i < 6; ++i)
        images << (i % 2 ? image_a : image_b);
    const QString output = media.filePath("cancelado.ts");

    CarouselView page;
    page.add_image_items(images);
    page.output_edit->setText(output);
    for (int i = 0; i < 25; ++i)
        page.increase_duration();

    page.start_creation();
    QVERIFY(page.worker);
    const QList<testsupport::LogLine> first = testsupport::log_lines(page.log_text);
    QCOMPARE(first[0].text,
             QString("Aviso: No se seleccionó audio. El carrusel se creará sin sonido."));
    QCOMPARE(first[0].colour, QString("#c27803"));
    QVERIFY(!first[0].bold);
    // The cancel is sent only once process_running(output) holds.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(output), 30000);

    page.cancel_creation();
    // Cancelar is disabled at once, before the job has ended.
    QVERIFY(!page.btn_cancel->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page.btn_create->isEnabled(), 60000);

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    // The value must be greater than 0, because the no-audio warning holds index 0.
    QVERIFY(line_index(lines, "\nAbortando proceso a petición del usuario...") > 0);
    QCOMPARE(lines[lines.size() - 2].text, QString("\n--- ERROR ---"));
    QCOMPARE(lines.last().text, QString("Proceso cancelado por el usuario."));
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(!testsupport::process_running(output));
    check_no_job_files(page);
}

// Standardising the photos is part of the job: the window keeps turning meanwhile;
// the previous job's log and result buttons go at once, the ring, the clock and
// Cancelar are there from the first moment, and a cancel while the photos are being
// prepared leaves no files.
void TestCarouselView::preparation_runs_beside_the_window()
{
    const QString first = media.filePath("grande 0.jpg");
    // A 6000x4000 photo copied eleven times makes the preparation slow enough for a cancel to land
    // during it.
    testsupport::make_image(first, 6000, 4000, "#884422");
    QStringList photos{first};
    for (int i = 1; i < 12; ++i) {
        photos << media.filePath(QString("grande %1.jpg").arg(i));
        QVERIFY(QFile::copy(first, photos.last()));
    }
    const QString output = media.filePath("preparado.ts");

    CarouselView page;
    page.add_image_items(photos);
    page.output_edit->setText(output);
    // A previous job's log and result button are set up, so start_creation has to clear them.
    page.update_log("Carrusel anterior");
    page.creation_finished(true, "Anterior terminado.");
    QVERIFY(!page.btn_open_result->isHidden());

    // The watch exists before the start, so start_creation itself is timed through call().
    testsupport::EventLoopWatch watch;
    watch.call([&] { page.start_creation(); });
    QVERIFY(!testsupport::log_text_of(page.log_text).contains("nterior"));
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(page.btn_play_result->isHidden());
    QVERIFY(!page.progress_ring->isHidden());
    QVERIFY(!page.lbl_job_time->isHidden());
    QVERIFY(page.btn_cancel->isEnabled());
    QVERIFY(!page.btn_create->isEnabled());

    const auto logged = [&page](const QString &text) {
        return testsupport::log_text_of(page.log_text).contains(text);
    };
    QVERIFY(watch.wait_until([&] { return logged("Estandarizando imágenes"); }, 10000));
    // Turns the event loop for 300 ms, because the condition never holds, before checking that the
    // encoder has not been started.
    watch.wait_until([] { return false; }, 300);
    QVERIFY2(!logged("Iniciando: "), "the photos were all prepared before the cancel");
    watch.call([&] { page.cancel_creation(); });
    QVERIFY(watch.wait_until([&] { return page.btn_create->isEnabled(); }, 60000));

    // No single pass of the loop, and no call made through call(), may take 100 ms or more.
    QVERIFY2(watch.longest_ms() < 100,
             qPrintable(QString("%1 ms without an event").arg(watch.longest_ms())));
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines.last().text, QString("Proceso cancelado por el usuario."));
    QVERIFY(line_index(lines, "Iniciando: ") < 0);
    QVERIFY(page.progress_ring->isHidden());
    QVERIFY(page.btn_open_result->isHidden());
    QVERIFY(!QFileInfo::exists(output));
    check_no_job_files(page);
}

void TestCarouselView::destroying_the_page_ends_the_job()
{
    const QString output = media.filePath("cerrado.ts");
    // The catcher is created before the page, so it also sees messages printed while the page is
    // destroyed; any warning mentioning QThread fails the test.
    testsupport::WarningCatcher warnings;
    auto page = std::make_unique<CarouselView>();
    page->add_image_items({image_a, image_b, image_a, image_b});
    page->output_edit->setText(output);
    for (int i = 0; i < 25; ++i)
        page->increase_duration();
    page->start_creation();
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(output), 30000);
    // Exactly one entry, the job's directory, is in the temporary area while the encoder runs.
    QCOMPARE(testsupport::dir_entries(job_temp.path()).size(), 1);  // the job's directory

    // The page is destroyed synchronously. The checks follow without waiting, so the destruction
    // itself must end the process and remove the files.
    page.reset();

    QVERIFY(!testsupport::process_running(output));
    // No ended child may be left unreaped.
    QCOMPARE(testsupport::zombie_children(), 0);
    QVERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY2(warnings.messages().filter("QThread").isEmpty(),
             qPrintable(warnings.messages().join('\n')));
}

// QTEST_MAIN builds the application object and runs every private slot of TestCarouselView in
// order, with cleanup after each one.
QTEST_MAIN(TestCarouselView)
#include "test_carousel_view.moc"
