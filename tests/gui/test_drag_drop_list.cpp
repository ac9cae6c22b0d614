/*
 * Checks DragDropListWidget as a drop target and as a reorderable list: which dropped URLs it
 * reports through filesDropped, that it refuses plain text, that entries dragged inside a
 * converter or carousel page move with their path data, that Delete only signals, and how allowed
 * extensions are stored. drag_and_drop feeds synthetic enter, move and drop events to the viewport
 * in the order a window system would. initTestCase fills one temporary folder, shared by all
 * tests, with the files, directory and symbolic links the data rows name. The widget only reports
 * paths and leaves adding or removing entries to the page.
 */
#include "gui_views/drag_drop_list.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "gui/job_page_support.h"
#include "gui_views/carousel_view.h"
#include "gui_views/converter_view.h"

using vaskel::DragDropListWidget;

namespace {

// Lower-case, dot-prefixed extensions of the converter page. .wmv and .txt are absent, which
// several rows rely on.
const QStringList kConverterExtensions = {".mp4", ".avi",  ".mkv", ".mov", ".ts",
                                          ".jpg", ".jpeg", ".png", ".bmp"};

// One flag per stage, so a test can tell where a drag was refused.
struct DragOutcome {
    bool enter_accepted = false;
    bool move_accepted = false;
    bool drop_accepted = false;
};

// A drag over the list as the window system delivers it: the viewport gets the enter,
// and only a drag accepted there receives the move and the drop.
DragOutcome drag_and_drop(DragDropListWidget &list, const QMimeData &data)
{
    DragOutcome outcome;
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The events go to the viewport, because a scroll area's drags arrive there rather than at the
    // list itself.
    QApplication::sendEvent(list.viewport(), &enter);
    outcome.enter_accepted = enter.isAccepted();
    // Without an accepted enter, the move and drop are never sent and their flags stay false.
    if (!outcome.enter_accepted)
        return outcome;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    outcome.move_accepted = move.isAccepted();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The flag is cleared before sending, so a true result afterwards can only come from the
    // widget's drop handler.
    drop.ignore();
    QApplication::sendEvent(list.viewport(), &drop);
    outcome.drop_accepted = drop.isAccepted();
    return outcome;
}

}  // namespace

class TestDragDropList : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Joins with a plain slash. Expected paths are built the same way, so they compare as plain
    // strings with what the widget reports.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // One byte of content; the file closes when it goes out of scope.
    void make_file(const QString &name)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Names for the filter rows: mixed-case extensions, names starting with a dot, one with no
        // dot, and one holding a backslash, which is an ordinary character in Unix file names.
        for (const char *name :
             {"A.png", "B.png", "C.png", "D.png", "clip.mp4", "photo.PNG", "Movie.MkV", ".png",
              "..png", "noext", "notes.txt", "back\\slash.jpg"})
            make_file(QString::fromUtf8(name));
        QVERIFY(QDir(dir.path()).mkdir("folder.mp4"));
        // link.mp4 points at a real clip; dangling.mp4 points at gone.mp4, which is never created.
        QVERIFY(QFile::link(path("clip.mp4"), path("link.mp4")));
        QVERIFY(QFile::link(path("gone.mp4"), path("dangling.mp4")));
    }

    void drop_filters_files_data()
    {
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QStringList>("dropped");   // names in the test folder, or full URLs
        QTest::addColumn<QStringList>("expected");  // names; empty: no signal at all

        const QStringList conv = kConverterExtensions;
        // folder.mp4 matches an allowed extension but is a directory, so nothing is reported.
        QTest::newRow("folder only") << conv << QStringList{"folder.mp4"} << QStringList{};
        QTest::newRow("mixed keeps allowed in drop order")
            << conv << QStringList{"notes.txt", "photo.PNG", "noext", "clip.mp4"}
            << QStringList{"photo.PNG", "clip.mp4"};
        QTest::newRow("upper and mixed case extension")
            << conv << QStringList{"Movie.MkV", "photo.PNG"}
            << QStringList{"Movie.MkV", "photo.PNG"};
        // The allowed list is lower-cased, so .PNG accepts photo.PNG, while clip.mp4 is not in
        // this list.
        QTest::newRow("upper-case allowed extension")
            << QStringList{".PNG"} << QStringList{"photo.PNG", "clip.mp4"}
            << QStringList{"photo.PNG"};
        // Without its dot the entry matches nothing, not even photo.PNG.
        QTest::newRow("allowed extension without its dot")
            << QStringList{"png"} << QStringList{"photo.PNG"} << QStringList{};
        QTest::newRow("leading-dot names have no extension")
            << conv << QStringList{".png", "..png"} << QStringList{};
        QTest::newRow("empty allowed list takes any file")
            << QStringList{} << QStringList{"noext", ".png", "notes.txt"}
            << QStringList{"noext", ".png", "notes.txt"};
        // An empty list waives only the extension check: directories, missing files and dangling
        // links are still left out.
        QTest::newRow("empty allowed list still skips non-files")
            << QStringList{} << QStringList{"folder.mp4", "missing.mp4", "dangling.mp4", "clip.mp4"}
            << QStringList{"clip.mp4"};
        // A non-local URL is skipped while the local file beside it is reported.
        QTest::newRow("web address")
            << conv << QStringList{"https://example.com/clip.mp4", "clip.mp4"}
            << QStringList{"clip.mp4"};
        // Duplicates are reported as many times as they were dropped.
        QTest::newRow("same file twice")
            << conv << QStringList{"clip.mp4", "clip.mp4"} << QStringList{"clip.mp4", "clip.mp4"};
        QTest::newRow("link to a file")
            << conv << QStringList{"link.mp4"} << QStringList{"link.mp4"};
        // The file on disk has a backslash in its name, yet the reported path has a slash in its
        // place.
        QTest::newRow("backslashes become slashes")
            << conv << QStringList{"back\\slash.jpg"} << QStringList{"back/slash.jpg"};
    }
    void drop_filters_files()
    {
        QFETCH(QStringList, allowed);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);

        QList<QUrl> urls;
        // Entries containing :// are taken as URLs as written; bare names become file URLs in the
        // test folder.
        for (const QString &item : dropped)
            urls << (item.contains("://") ? QUrl(item) : QUrl::fromLocalFile(path(item)));
        QMimeData data;
        data.setUrls(urls);

        DragDropListWidget list(nullptr, allowed);
        QSignalSpy spy(&list, &DragDropListWidget::filesDropped);
        const DragOutcome outcome = drag_and_drop(list, data);

        QVERIFY(outcome.enter_accepted);
        QVERIFY(outcome.move_accepted);
        QVERIFY(outcome.drop_accepted);  // even when no file passes
        QCOMPARE(list.count(), 0);       // entries are the page's business
        if (expected.isEmpty()) {
            // An empty expectation means no signal at all, not a signal with an empty list.
            QCOMPARE(spy.count(), 0);
            return;
        }
        QStringList expected_paths;
        for (const QString &name : expected)
            expected_paths << path(name);
        // One signal carries every accepted path, in drop order.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), expected_paths);
    }

    void plain_text_is_refused_at_drag_enter()
    {
        QMimeData data;
        // Text, even a valid path, carries no URL list, so the drag is refused at enter and
        // nothing follows.
        data.setText(path("clip.mp4"));
        DragDropListWidget list(nullptr, kConverterExtensions);
        QSignalSpy spy(&list, &DragDropListWidget::filesDropped);
        QVERIFY(!drag_and_drop(list, data).enter_accepted);
        QCOMPARE(spy.count(), 0);
    }

    // On both pages an entry dragged within the list moves there, its data with it,
    // while files from outside are still only reported, through the page's filter.
    // Qt's offscreen platform has no drag loop, so this runs on the minimal platform
    // (a CTest entry of its own).
    void entries_dragged_within_the_list_move_data()
    {
        QTest::addColumn<bool>("converter");
        QTest::newRow("converter page") << true;
        QTest::newRow("carousel page") << false;
    }
    void entries_dragged_within_the_list_move()
    {
        if (QGuiApplication::platformName() == "offscreen")
            QSKIP("the offscreen platform cannot drag; the minimal-platform run covers this");
        QFETCH(bool, converter);
        // The page owns the list, so the raw pointer stays valid as long as the unique_ptr holds
        // the page.
        std::unique_ptr<vaskel::JobPage> page;
        DragDropListWidget *list;
        const QStringList images = {path("A.png"), path("B.png"), path("C.png"), path("D.png")};
        // Either page fills its list with the four images. Each item shows the file name and holds
        // the full path in Qt::UserRole, as the loop below checks.
        if (converter) {
            auto *view = new vaskel::ConverterView();
            view->add_files_list(images);
            list = view->file_list;
            page.reset(view);
        } else {
            auto *view = new vaskel::CarouselView();
            view->add_image_items(images);
            list = view->img_list;
            page.reset(view);
        }
        page->resize(700, 700);
        page->show();
        // Simulated dragging needs a real window that has been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QSignalSpy dropped(list, &DragDropListWidget::filesDropped);

        // Dragging row 0 to position 2 takes A out and puts it back after C: A B C D becomes B C A
        // D.
        QVERIFY(testsupport::drag_row(list, 0, 2));

        QStringList order;
        for (int row = 0; row < list->count(); ++row) {
            order << list->item(row)->text();
            // Each item's path must match its text, so the data travelled with the row rather than
            // staying at the old index.
            QCOMPARE(list->item(row)->data(Qt::UserRole).toString(), path(order.last()));
        }
        QCOMPARE(order, QStringList({"B.png", "C.png", "A.png", "D.png"}));
        // A move within the list is not reported as dropped files.
        QCOMPARE(dropped.count(), 0);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path("clip.mp4")), QUrl::fromLocalFile(path("photo.PNG")),
                      QUrl::fromLocalFile(path("notes.txt"))});
        drag_and_drop(*list, data);
        QCOMPARE(dropped.count(), 1);
        // The same drop differs per page: the converter takes the clip and the image, the carousel
        // only the image, and notes.txt passes neither.
        QCOMPARE(dropped.at(0).at(0).toStringList(),
                 converter ? QStringList({path("clip.mp4"), path("photo.PNG")})
                           : QStringList({path("photo.PNG")}));
    }

    void delete_key_asks_for_removal()
    {
        DragDropListWidget list;
        list.addItems({"A", "B"});
        QSignalSpy pressed(&list, &DragDropListWidget::delete_pressed);
        // Down makes an item current before Delete is pressed.
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(list.count(), 2);  // removing is the page's business
    }

    void allowed_extensions_are_stored_lower_case()
    {
        // A default-constructed widget has no allowed extensions.
        QVERIFY(DragDropListWidget().allowed_extensions().isEmpty());
        const DragDropListWidget list(nullptr, {".MP4", ".Jpg"});
        QCOMPARE(list.allowed_extensions(), QStringList({".mp4", ".jpg"}));
        // Constructing with extensions also turns drops on.
        QVERIFY(list.acceptDrops());
    }
};

QTEST_MAIN(TestDragDropList)
#include "test_drag_drop_list.moc"
