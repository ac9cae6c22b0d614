#pragma once

#include <QListWidget>
#include <QStringList>

namespace vaskel {

// The entry list of a job page: accepts dropped files whose extension is allowed
// and reports their paths; it never adds entries itself. Entries dragged within the
// list are moved there (when the page allows it with Qt's internal-move mode), and
// the Delete key asks the page to remove the selection.
class DragDropListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit DragDropListWidget(QWidget *parent = nullptr,
                                const QStringList &allowed_extensions = QStringList());

    const QStringList &allowed_extensions() const { return allowed_extensions_; }

    // The list asks its layout for this many rows and keeps room for `minimum_rows`.
    void set_rows(int preferred_rows, int minimum_rows);
    // The height of one entry as the current style draws it, also while the list is empty.
    int row_height() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void filesDropped(const QStringList &files);
    void delete_pressed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    int height_for_rows(int rows) const;

    QStringList allowed_extensions_;
    int preferred_rows_ = 0;  // 0: the list widget's own hints
    int minimum_rows_ = 0;
};

}  // namespace vaskel
