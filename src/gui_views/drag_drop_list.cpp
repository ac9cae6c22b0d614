#include "gui_views/drag_drop_list.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionViewItem>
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

// Files from outside are the page's business: the list only reports them. A drag
// that started in this very list is a move of its own entries, which the list
// widget's handlers carry out.
void DragDropListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this) {
        QListWidget::dragEnterEvent(event);
        return;
    }
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DragDropListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this) {
        QListWidget::dragMoveEvent(event);
        return;
    }
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DragDropListWidget::dropEvent(QDropEvent *event)
{
    if (event->source() == this) {
        QListWidget::dropEvent(event);
        return;
    }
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

void DragDropListWidget::set_rows(int preferred_rows, int minimum_rows)
{
    preferred_rows_ = preferred_rows;
    minimum_rows_ = minimum_rows;
    updateGeometry();
}

int DragDropListWidget::row_height() const
{
    if (count() > 0)
        return sizeHintForRow(0);
    QStyleOptionViewItem option = viewOptions();
    option.text = QStringLiteral("Ág");
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = iconSize().isValid() ? iconSize() : option.decorationSize;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
}

int DragDropListWidget::height_for_rows(int rows) const
{
    // The frame width covers the style sheet's border and padding.
    return rows * row_height() + 2 * frameWidth();
}

QSize DragDropListWidget::sizeHint() const
{
    QSize hint = QListWidget::sizeHint();
    if (preferred_rows_ > 0)
        hint.setHeight(height_for_rows(preferred_rows_));
    return hint;
}

QSize DragDropListWidget::minimumSizeHint() const
{
    QSize hint = QListWidget::minimumSizeHint();
    if (minimum_rows_ > 0)
        hint.setHeight(height_for_rows(minimum_rows_));
    return hint;
}

// The row height, and with it the size the list asks for, follows the style sheet,
// the font and the first entry; the layout is told whenever one of them changes.
void DragDropListWidget::changeEvent(QEvent *event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateGeometry();
}

void DragDropListWidget::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListWidget::rowsInserted(parent, start, end);
    if (start == 0 && preferred_rows_ > 0)
        updateGeometry();
}

void DragDropListWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
        emit delete_pressed();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace vaskel
