#include "gui_views/drag_drop_list.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace vaskel {

namespace {

// From the last dot of the last component on, lower-cased; a name whose only dots
// lead it (".png") has no extension.
QString extension_of(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    for (int i = 0; i < dot; ++i) {
        if (name.at(i) != QLatin1Char('.'))
            return name.mid(dot).toLower();
    }
    return QString();
}

}  // namespace

DragDropListWidget::DragDropListWidget(QWidget *parent, const QStringList &allowed_extensions)
    : QListWidget(parent)
{
    setAcceptDrops(true);
    for (const QString &extension : allowed_extensions)
        allowed_extensions_.append(extension.toLower());
}

// The list's own drag-and-drop handlers are never called: entries are the page's
// business, so there is no drop indicator and no moving of entries.
void DragDropListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DragDropListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DragDropListWidget::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();

    QStringList files;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        if (!allowed_extensions_.isEmpty() && !allowed_extensions_.contains(extension_of(path)))
            continue;
        files.append(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    if (!files.isEmpty())
        emit filesDropped(files);
}

}  // namespace vaskel
