// The converter page driven through its own slots, with real files and the real
// encoder.
#include "app_core/jobs/sequence_worker.h"
#include "gui/job_page_support.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/icon_helper.h"
#include "gui_views/overwrite_confirmation.h"
#include "gui_views/progress_ring.h"
#include "gui_views/progress_texts.h"
#include "support/test_media.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace vaskel;

namespace {

// Timeout in milliseconds for waits on a whole job: 180000 ms gives each encoder run up to three
// minutes before the QTRY checks fail.
constexpr int kJobTimeout = 180000;

// Renders the icon to a 24×24 image, so two icons built separately can be compared pixel by pixel.
QImage icon_image(const QIcon &icon)
{
    return icon.pixmap(24, 24).toImage();
}

// Collects the full path stored under Qt::UserRole for each row, in list order. The visible text
// holds only the file name, so this is how tests check which file sits where.
QStringList entry_paths(const ConverterView &page)
{
    QStringList paths;
    for (int row = 0; row < page.file_list->count(); ++row)
        paths << page.file_list->item(row)->data(Qt::UserRole).toString();
    return paths;
}

// Collects each row's visible text, which is the bare file name until a probe adds " (mm:ss)".
QStringList entry_labels(const ConverterView &page)
{
    QStringList labels;
    for (int row = 0; row < page.file_list->count(); ++row)
        labels << page.file_list->item(row)->text();
    return labels;
}

// The inputs a running job must not let the user change, the home button aside.
QList<QWidget *> page_inputs(ConverterView &page)
{
    // Besides the fixed widgets, picks up buttons by their exact text, leading space included.
    // Both sides of the lock checks in inputs_are_locked_while_running use this same list.
    QList<QWidget *> inputs = {page.file_list, page.btn_dur_minus, page.btn_dur_plus,
                               page.output_edit, page.btn_browse_output};
    for (QPushButton *button : page.findChildren<QPushButton *>())
        if (QStringList({" Añadir", " Subir", " Bajar", " Borrar"}).contains(button->text()))
            inputs << button;
    return inputs;
}

// Describes each enabled input as its class name plus its text property, so a failing comparison
// names the widget that stayed enabled. Widgets without a text property get an empty suffix.
QStringList enabled_inputs(ConverterView &page)
{
    QStringList enabled;
    for (QWidget *input : page_inputs(page))
        if (input->isEnabled())
            enabled << input->metaObject()->className() + QString(" ")
                           + input->property("text").toString();
    return enabled;
}

}  // namespace

// QtTest runs each private slot as a test function, and a slot named X_data supplies the rows for
// X. initTestCase runs once before all of them, and cleanup runs after each one.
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
    void several_entries_go_at_once();
    void probes_keep_the_window_responsive();
    void durations_stay_with_their_entries();
    void total_length_data();
    void total_length();

    void missing_input_starts_nothing_data();
    void missing_input_starts_nothing();
    void declined_overwrite_starts_nothing();
    void output_that_is_an_input_is_refused_before_the_question();
    void conversion_of_clip_and_image_succeeds();
    void inputs_are_locked_while_running_data();
    void inputs_are_locked_while_running();
    void result_belongs_to_the_job();
    void cancel_while_running_and_reset_keeps_running_controls();
    void destroying_the_page_ends_the_job();

private:
    // Both directories live for the whole run and are removed when the test object is destroyed.
    QTemporaryDir media;     // inputs and outputs
    // TMPDIR points here, so the tests can require that every job leaves it empty.
    QTemporaryDir job_temp;  // the system temporary area seen by the jobs
    QString clip, image, other_image;
    // clips[i] lasts i+1 seconds: clips[0] is one second and clips[3] is four.
    QStringList clips;  // clips of 1, 2, 3 and 4 seconds
    // answered_path and questions record calls made to a replaced overwrite hook; cleanup resets
    // both.
    QString answered_path;
    int questions = 0;
};

void TestConverterView::initTestCase()
{
    // Media are made once and shared by all tests, so a test that adds files must not expect the
    // directory to be otherwise empty.
    QVERIFY(media.isValid() && job_temp.isValid());
    // TMPDIR is set before anything asks for the temporary path, and the next comparison proves Qt
    // now reports this directory.
    qputenv("TMPDIR", job_temp.path().toLocal8Bit());
    QCOMPARE(QDir::tempPath(), job_temp.path());

    clip = media.filePath("clip uno.mp4");
    testsupport::make_clip(clip, 1.0);
    image = media.filePath("foto.png");
    testsupport::make_image(image, 64, 48);
    QDir(media.path()).mkpath("otra");
    // other_image sits in a subdirectory and has an upper-case extension; the drop test expects it
    // to be accepted and labelled by its name alone.
    other_image = media.filePath("otra/FOTO2.JPG");
    testsupport::make_image(other_image, 32, 32);
    for (int seconds = 1; seconds <= 4; ++seconds) {
        clips << media.filePath(QString("dura%1.mkv").arg(seconds));
        // Each clip is 64×48 in .mkv, named by its length, so labels like "dura2.mkv (00:02)"
        // identify the clip.
        testsupport::make_clip(clips.last(), seconds, 64, 48);
    }
}

void TestConverterView::cleanup()
{
    // Restores the global confirmation hook. Without this, a lambda capturing this test object and
    // answering a fixed yes or no would carry into later tests.
    overwrite_confirmation() = ask_overwrite;
    questions = 0;
    answered_path.clear();
}

void TestConverterView::entries_show_name_duration_and_icon()
{
    const QString ts = media.filePath("corto.ts");
    testsupport::make_clip(ts, 1.0);
    const QString unreadable = media.filePath("vacío.mkv");
    // An empty file with a video extension: its probe yields no duration.
    QFile(unreadable).open(QIODevice::WriteOnly);

    ConverterView page;
    // The image is added twice; duplicates stay as separate entries in the order given.
    page.add_files_list({clip, image, ts, unreadable, image});

    // Entries appear at once under their names; the videos' durations follow.
    QCOMPARE(entry_labels(page),
             QStringList({"clip uno.mp4", "foto.png", "corto.ts", "vacío.mkv", "foto.png"}));
    const QStringList labels = {"clip uno.mp4 (00:01)", "foto.png", "corto.ts (00:01)", "vacío.mkv",
                                "foto.png"};
    // Polls with QtTest's default timeout until both videos show their durations.
    QTRY_COMPARE(entry_labels(page), labels);
    QTest::qWait(200);  // the probe of vacío.mkv has answered without a duration
    QCOMPARE(entry_labels(page), labels);
    // The empty .mkv still gets the movie icon, so the icon follows the file type and not the
    // probe result.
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
    // An empty addition proposes nothing.
    page.add_files_list({});
    QVERIFY(page.output_edit->text().isEmpty());

    page.add_files_list({image});
    // The proposal is the first entry's directory plus the fixed name Video01.ts.
    const QString proposed = media.path() + "/Video01.ts";
    QCOMPARE(page.output_edit->text(), proposed);

    // More files, another first entry, or an empty list leave the field alone.
    page.add_files_list({other_image});
    // Trace: the list is [foto.png, FOTO2.JPG]. Moving row 1 up makes FOTO2.JPG, from "otra", the
    // first entry, and two removals empty the list. The field still shows the proposal based on
    // media, so it never follows the new first entry.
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
    // "first" is the path of the first entry and "proposed" is the expected output path.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("plain") << "/home/ana/vídeos/a.mp4"
                           << "/home/ana/vídeos/Video01.ts";
    QTest::newRow("root") << "/a.mp4"
                          << "/Video01.ts";
    QTest::newRow("no directory") << "a.mp4"
                                  << "Video01.ts";
    // A doubled separator collapses: "/x//y.mp4" gives "/x/Video01.ts".
    QTest::newRow("doubled separator") << "/x//y.mp4"
                                       << "/x/Video01.ts";
#ifdef Q_OS_WIN
    // On Windows, backslashes come back as forward slashes.
    QTest::newRow("backslashes") << "C:\\v\\a.mp4"
                                 << "C:/v/Video01.ts";
#endif
}

void TestConverterView::proposed_output_path()
{
    QFETCH(QString, first);
    QFETCH(QString, proposed);
    // The free function is tested directly, with no page.
    QCOMPARE(vaskel::proposed_output_path(first), proposed);
}

void TestConverterView::drop_adds_only_allowed_files()
{
    const QString wmv = media.filePath("peli.wmv");
    // An empty .wmv file; the drop below must refuse it by its type.
    QFile(wmv).open(QIODevice::WriteOnly);
    ConverterView page;
    page.resize(600, 600);
    // The page is shown and sized before the drop, so the viewport is a visible target for the
    // simulated drop.
    page.show();
    testsupport::drop_urls(page.file_list->viewport(),
                           {QUrl::fromLocalFile(wmv), QUrl::fromLocalFile(image),
                            QUrl::fromLocalFile(media.path()), QUrl::fromLocalFile(other_image)});
    // The .wmv and the directory are left out, and the two images keep their drop order.
    QCOMPARE(entry_paths(page), QStringList({image, other_image}));
    QCOMPARE(page.file_list->item(1)->text(), QString("FOTO2.JPG"));
}

void TestConverterView::reorder_and_remove_data()
{
    // Columns: the current row before the operation, the operation, the resulting order as first
    // letters, and the current row after it.
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("current_after");
    // The current row follows the moved entry: B moves up to row 0, and current becomes 0.
    QTest::newRow("up from the middle") << 1 << "up"
                                        << "BAC" << 0;
    // Moving up from the top, or down from the bottom, changes neither the order nor the current
    // row.
    QTest::newRow("up from the top") << 0 << "up"
                                     << "ABC" << 0;
    QTest::newRow("down from the middle") << 1 << "down"
                                          << "ACB" << 2;
    QTest::newRow("down from the bottom") << 2 << "down"
                                          << "ABC" << 2;
    // Removing B leaves C at row 1, which becomes current.
    QTest::newRow("remove the middle") << 1 << "remove"
                                       << "AC" << 1;
    // With no current row (-1), all three operations do nothing.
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

    // These files are never created; only the names and stored paths matter here.
    const QStringList paths = {media.filePath("A.png"), media.filePath("B.png"),
                               media.filePath("C.png")};
    ConverterView page;
    page.add_files_list(paths);
    // Setting -1 clears the current row for the "without current row" cases.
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
        // The first letter of each label builds the order string, such as "BAC".
        shown += item->text().left(1);
        // The stored path must still match the label, so a move carries an item's data along with
        // its text.
        QCOMPARE(item->data(Qt::UserRole).toString(), media.filePath(item->text()));
    }
    QCOMPARE(shown, order);
    QCOMPARE(page.file_list->currentRow(), current_after);
}

void TestConverterView::several_entries_go_at_once()
{
    const QStringList paths = {media.filePath("A.png"), media.filePath("B.png"),
                               media.filePath("C.png"), media.filePath("D.png")};
    ConverterView page;
    page.add_files_list(paths);
    // Extended selection is what lets remove_file take several entries at once.
    QCOMPARE(page.file_list->selectionMode(), QAbstractItemView::ExtendedSelection);
    page.file_list->item(0)->setSelected(true);
    page.file_list->item(2)->setSelected(true);
    // Rows 0 and 2 (A and C) are selected, which leaves B and D.
    page.remove_file();
    QCOMPARE(entry_paths(page), QStringList({paths[1], paths[3]}));

    // The Delete key removes the selection too.
    page.file_list->clearSelection();
    page.file_list->item(1)->setSelected(true);
    // Row 1 is now D, so the key leaves only B.
    QTest::keyClick(page.file_list, Qt::Key_Delete);
    QCOMPARE(entry_paths(page), QStringList({paths[1]}));
}

// Adding videos never blocks the window: its event loop keeps turning while their
// durations are probed in the background.
void TestConverterView::probes_keep_the_window_responsive()
{
    ConverterView page;
    // EventLoopWatch measures the longest gap between events while the loop runs.
    testsupport::EventLoopWatch watch;
    // Seven entries in total: the four clips, then the first three again.
    watch.call([&] { page.add_files_list(clips + clips.mid(0, 3)); });
    QCOMPARE(page.file_list->count(), 7);
    QVERIFY(watch.wait_until([&] { return !page.lbl_total_length->text().contains("calculando"); },
                             60000));
    // No gap of 100 ms or more is allowed while seven probes run.
    QVERIFY2(watch.longest_ms() < 100,
             qPrintable(QString("%1 ms without an event").arg(watch.longest_ms())));
    // Worked total: 1+2+3+4 plus 1+2+3 gives 16 seconds, shown as "0:16".
    QCOMPARE(page.lbl_total_length->text(), QString("Duración total: 0:16"));
}

// An answer belongs to the entry that asked, whatever was removed or moved since.
void TestConverterView::durations_stay_with_their_entries()
{
    ConverterView page;
    page.add_files_list({clips[2], clips[0], clips[3], clips[1], clips[0], image});
    // Before any answer can arrive: remove two entries, move two others.
    page.file_list->item(1)->setSelected(true);
    page.file_list->item(3)->setSelected(true);
    page.remove_file();  // clips[2], clips[3], clips[0], image
    page.file_list->setCurrentRow(2);
    page.move_up();  // clips[2], clips[0], clips[3], image
    page.file_list->setCurrentRow(0);
    page.move_down();  // clips[0], clips[2], clips[3], image
    // And once some have arrived: more of the same.
    QTRY_VERIFY(page.file_list->item(0)->text().contains("("));
    page.add_files_list({clips[1]});
    page.file_list->setCurrentRow(4);
    page.move_up();
    page.move_up();  // clips[0], clips[2], clips[1], clips[3], image
    page.file_list->clearSelection();
    page.file_list->setCurrentRow(1);
    page.remove_file();  // clips[0], clips[1], clips[3], image

    // The removed clips[2] and the duplicate clips[0] must leave no trace in any label.
    const QStringList expected = {"dura1.mkv (00:01)", "dura2.mkv (00:02)", "dura4.mkv (00:04)",
                                  "foto.png"};
    QTRY_COMPARE_WITH_TIMEOUT(entry_labels(page), expected, 30000);
    QCOMPARE(entry_paths(page), QStringList({clips[0], clips[1], clips[3], image}));
    QTest::qWait(300);  // nothing late lands anywhere
    QCOMPARE(entry_labels(page), expected);
    // Worked total: 1+2+4 seconds of clips plus one image at the default stepper of 5 gives 12,
    // shown as "0:12".
    QCOMPARE(page.lbl_total_length->text(), QString("Duración total: 0:12"));
}

// Videos' durations plus images times the stepper, kept current as entries, their
// durations and the stepper change.
void TestConverterView::total_length_data()
{
    QTest::addColumn<QString>(
        "entries");  // 1-4: a clip of that many seconds, i: image, x: unreadable
    // The stepper is the number of seconds each image lasts, and seconds is the expected total.
    QTest::addColumn<int>("stepper");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("note");
    QTest::newRow("empty") << "" << 5 << 0 << "";
    QTest::newRow("images") << "ii" << 5 << 10 << "";
    // Worked: "1i3" with a stepper of 3 gives 1+3+3 = 7.
    QTest::newRow("mixed") << "1i3" << 3 << 7 << "";
    // Worked: "4ii" with a stepper of 40 gives 4+40+40 = 84.
    QTest::newRow("long stepper") << "4ii" << 40 << 84 << "";
    // The unreadable file adds no seconds but is counted in the note: 5+2 = 7, plus one entry with
    // an unknown duration.
    QTest::newRow("without a duration") << "xi2" << 5 << 7 << " (+ 1 sin duración conocida)";
}

void TestConverterView::total_length()
{
    QFETCH(QString, entries);
    QFETCH(int, stepper);
    QFETCH(int, seconds);
    QFETCH(QString, note);
    const QString unreadable = media.filePath("roto.mp4");
    // An empty .mp4 file, whose probe yields no duration.
    QFile(unreadable).open(QIODevice::WriteOnly);

    ConverterView page;
    QStringList files;
    // A digit n maps to clips[n-1], which lasts n seconds.
    for (const QChar c : entries)
        files << (c == 'i' ? image : c == 'x' ? unreadable : clips[c.digitValue() - 1]);
    page.add_files_list(files);
    const int images = files.count(image);
    // Right after adding, any non-image entry leaves its duration pending, so the label carries
    // the calculating suffix.
    if (files.size() > images)
        QVERIFY(page.lbl_total_length->text().endsWith(" (calculando...)"));
    // The stepper is brought to the wanted value by single calls in either direction.
    while (page.dur_value < stepper)
        page.increase_duration();
    while (page.dur_value > stepper)
        page.decrease_duration();
    // clock_text formats seconds as m:ss, as in "0:16".
    QTRY_COMPARE_WITH_TIMEOUT(page.lbl_total_length->text(),
                              "Duración total: " + clock_text(seconds) + note, 30000);

    // One image more and the stepper one down; then nothing at all.
    page.add_files_list({image});
    page.decrease_duration();
    QCOMPARE(page.lbl_total_length->text(),
             "Duración total: " + clock_text(seconds + stepper - 1 - images) + note);
    page.reset_ui();
    // reset_ui empties the list, so the total drops to zero and the note disappears.
    QCOMPARE(page.lbl_total_length->text(), QString("Duración total: 0:00"));
}

void TestConverterView::missing_input_starts_nothing_data()
{
    QTest::addColumn<bool>("with_entry");
    QTest::addColumn<bool>("with_output");
    // Each row leaves out exactly one of the two things a job needs.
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
    // A previous log line and a visible result button are set up, so the test can see that
    // start_conversion clears both before reporting the error.
    page.update_log("anterior");
    page.btn_open_result->show();

    page.start_conversion();

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    // Exactly one line means the earlier "anterior" line was removed.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, QString("Error: Faltan archivos por seleccionar o ruta de salida."));
    QCOMPARE(lines[0].colour, QString("#c53030"));
    QVERIFY(lines[0].bold);
    QVERIFY(page.btn_open_result->isHidden());
    // No worker is created, and the controls stay in their idle state.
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
    // The hook records the path it was asked about and declines.
    overwrite_confirmation() = [this](QWidget *, const QString &path) {
        ++questions;
        answered_path = path;
        return false;
    };

    ConverterView page;
    page.add_files_list({image});
    page.output_edit->setText(output);
    page.start_conversion();

    // The question is asked once, for the exact output path.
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
    // The existing output still holds its old bytes.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
}

// Answering "Sí" must never destroy a source: the question is not even asked.
void TestConverterView::output_that_is_an_input_is_refused_before_the_question()
{
    QFile source(clip);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The clip's bytes are kept so the test can show the source is untouched afterwards.
    const QByteArray before = source.readAll();
    source.close();
    // The hook would agree, so only a check made before the question can stop the job.
    overwrite_confirmation() = [this](QWidget *, const QString &) {
        ++questions;
        return true;
    };

    ConverterView page;
    page.add_files_list({image, clip});
    // The output is set to the same path as the second input.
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
    // An empty file makes the output already exist, so the question must be asked once.
    QFile(output).open(QIODevice::WriteOnly);
    overwrite_confirmation() = [this](QWidget *, const QString &) {
        ++questions;
        return true;
    };

    ConverterView page;
    page.show();
    page.add_files_list({clip, image});
    page.output_edit->setText(output);
    // Four decreases take the stepper from its default of 5 to 1.
    for (int i = 0; i < 4; ++i)
        page.decrease_duration();
    QCOMPARE(page.dur_value, 1);

    page.start_conversion();
    QCOMPARE(questions, 1);
    // start_conversion creates the worker at once, with the inputs in list order and the image
    // duration equal to the stepper.
    QVERIFY(page.worker);
    QCOMPARE(page.worker->input_items, QStringList({clip, image}));
    QCOMPARE(page.worker->image_duration, 1);
    QVERIFY(!page.btn_convert->isEnabled());
    QVERIFY(page.btn_cancel->isEnabled());
    QVERIFY(page.progress_ring->isVisible());

    // The convert button coming back marks the job's end.
    QTRY_VERIFY_WITH_TIMEOUT(page.btn_convert->isEnabled(), kJobTimeout);
    // The line naming the output follows the verdict once its length is probed.
    QTRY_VERIFY(testsupport::log_text_of(page.log_text).contains("Archivo: "));

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    // The last four lines are the stream check, the success banner, the completion line and the
    // file summary, in that order.
    QVERIFY(lines.size() >= 6);
    QCOMPARE(lines.first().text, QString("Iniciando procesamiento de secuencia mixta..."));
    QCOMPARE(lines.first().colour, QString("#c27803"));
    QVERIFY2(lines[lines.size() - 4].text.startsWith("Verificación del flujo: conforme"),
             qPrintable(lines[lines.size() - 4].text));
    QCOMPARE(lines[lines.size() - 4].colour, QString("#2e7d32"));
    QCOMPARE(lines[lines.size() - 3].text, QString("\n--- ÉXITO ---"));
    QCOMPARE(lines[lines.size() - 3].colour, QString("#2e7d32"));
    QCOMPARE(lines[lines.size() - 2].text, QString("Secuencia completada con éxito."));
    QCOMPARE(lines[lines.size() - 2].colour, QString("#2e7d32"));
    QVERIFY(lines[lines.size() - 2].bold);
    QVERIFY(lines.last().text.startsWith("Archivo: " + output + " ("));
    QVERIFY(page.btn_open_result->isVisible());
    QVERIFY(page.btn_play_result->isVisible());
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(page.progress_ring->isHidden());

    const QJsonObject info = testsupport::probe(output);
    const QJsonArray video = testsupport::streams_of_type(info, "video");
    QCOMPARE(video.size(), 1);
    QCOMPARE(video[0].toObject().value("codec_name").toString(), QString("h264"));
    // The image is 64×48, yet the output is a 1920×1080 h264 stream with one audio stream, so the
    // inputs are scaled to that size.
    QCOMPARE(video[0].toObject().value("width").toInt(), 1920);
    QCOMPARE(video[0].toObject().value("height").toInt(), 1080);
    QCOMPARE(testsupport::streams_of_type(info, "audio").size(), 1);
    const double seconds = info.value("format").toObject().value("duration").toString().toDouble();
    // Expected length: a 1-second clip plus the image at 1 second gives about 2 seconds; the
    // bounds allow encoder slack.
    QVERIFY2(seconds > 1.7 && seconds < 2.6, qPrintable(QString::number(seconds)));
    // The job leaves nothing in the temporary area.
    QVERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
}

void TestConverterView::inputs_are_locked_while_running_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("success") << "success";
    QTest::newRow("failure") << "failure";
    QTest::newRow("cancel") << "cancel";
}

// From the start of a job until its end arrives the inputs cannot be changed, also
// after the page was entered again; they come back however the job ends.
void TestConverterView::inputs_are_locked_while_running()
{
    QFETCH(QString, ending);
    // Each ending needs its own input: the image succeeds, an empty .mp4 fails, and a 30-second
    // clip lasts long enough to be cancelled. The long clip is made only once and reused by later
    // tests.
    QString input = image;
    if (ending == "failure") {
        input = media.filePath("vacío.mp4");
        QFile(input).open(QIODevice::WriteOnly);
    } else if (ending == "cancel") {
        input = media.filePath("largo.mp4");
        if (!QFile::exists(input))
            testsupport::make_clip(input, 30.0);
    }
    ConverterView page;
    // Before any job, every input is enabled.
    QCOMPARE(enabled_inputs(page).size(), page_inputs(page).size());
    page.add_files_list({input});
    page.output_edit->setText(media.filePath("bloqueo " + ending + ".ts"));
    page.decrease_duration();
    page.start_conversion();
    QVERIFY(page.job_running());
    // The inputs are locked as soon as the job starts, and still locked after reset_ui.
    QCOMPARE(enabled_inputs(page), QStringList());
    page.reset_ui();
    QCOMPARE(enabled_inputs(page), QStringList());
    if (ending == "cancel") {
        // Cancelling waits until the encoder process for this output is running, so the cancel
        // hits a live process.
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(page.job_output()), 30000);
        page.cancel_conversion();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page.job_running(), kJobTimeout);
    // Every input comes back, however the job ended.
    QCOMPARE(enabled_inputs(page).size(), page_inputs(page).size());
    // The open-result button appears only when the job succeeds.
    QCOMPARE(page.btn_open_result->isHidden(), ending != "success");
}

// The result buttons and the closing line name the file the job wrote: re-entering
// the page or editing the output field while it runs changes nothing about that.
void TestConverterView::result_belongs_to_the_job()
{
    // The opener records what the page asks to open into abierto.txt, instead of launching
    // anything.
    testsupport::RecordingOpener opener(media.filePath("abierto.txt"));
    const QString output = media.filePath("del trabajo.ts");
    ConverterView page;
    page.add_files_list({image});
    page.output_edit->setText(output);
    page.decrease_duration();
    page.start_conversion();
    // job_output is fixed when the job starts.
    QCOMPARE(page.job_output(), output);

    page.reset_ui();  // the main window does this when the page is entered again
    page.output_edit->setText(media.filePath("otro nombre.ts"));
    QTRY_VERIFY_WITH_TIMEOUT(!page.job_running(), kJobTimeout);

    QVERIFY(!page.btn_open_result->isHidden());
    const QString summary =
        "Archivo: " + output + " (" + size_text(QFileInfo(output).size()) + ", 0:04)";
    QTRY_COMPARE(testsupport::log_lines(page.log_text).last().text, summary);
    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    QCOMPARE(lines[lines.size() - 3].text, QString("\n--- ÉXITO ---"));
    QCOMPARE(lines.last().colour, QString("#333333"));

    // open_result targets the output's directory and play_result targets the output itself, both
    // taken from the job and not from the edited field.
    page.open_result();
    QTRY_COMPARE_WITH_TIMEOUT(opener.recorded(), "1\n" + media.path(), 10000);
    // Clears the record so the next comparison sees only play_result.
    opener.forget();
    page.play_result();
    QTRY_COMPARE_WITH_TIMEOUT(opener.recorded(), "1\n" + output, 10000);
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
    // Waits until the encoder process writing this output is running.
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
    // The running worker is kept so the test can show that a second start_conversion does not
    // replace it.
    SequenceWorker *running = page.worker;
    page.add_files_list({image});
    page.output_edit->setText(media.filePath("segundo.ts"));
    page.start_conversion();
    QCOMPARE(page.worker, running);

    // After cancelling, both buttons stay disabled until the job's end arrives.
    page.cancel_conversion();
    QVERIFY(!page.btn_cancel->isEnabled());
    QVERIFY(!page.btn_convert->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page.btn_convert->isEnabled(), 60000);

    const QList<testsupport::LogLine> lines = testsupport::log_lines(page.log_text);
    int aborting = -1;
    // Keeps the last occurrence of the abort line, which must come before the closing error banner
    // and message.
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
    // The process is gone, and the QTRY that follows allows the temporary area some time to empty.
    QVERIFY(!testsupport::process_running(output));
    QTRY_VERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
}

void TestConverterView::destroying_the_page_ends_the_job()
{
    const QString long_clip = media.filePath("largo.mp4");
    if (!QFile::exists(long_clip))
        testsupport::make_clip(long_clip, 30.0);
    const QString output = media.filePath("cerrado.ts");

    // Collects Qt's warnings so the end of the test can look for any that mention QThread.
    testsupport::WarningCatcher warnings;
    auto page = std::make_unique<ConverterView>();
    page->add_files_list({long_clip});
    page->output_edit->setText(output);
    page->start_conversion();
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(output), 30000);

    // Destroying the page while its job runs must end the job before the destructor returns,
    // because the checks below do not wait.
    page.reset();

    QVERIFY(!testsupport::process_running(output));
    // No child process is left unreaped.
    QCOMPARE(testsupport::zombie_children(), 0);
    QVERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
    QVERIFY2(warnings.messages().filter("QThread").isEmpty(),
             qPrintable(warnings.messages().join('\n')));
}

// QTEST_MAIN creates the application object and runs every test slot. The moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConverterView)
#include "test_converter_view.moc"
