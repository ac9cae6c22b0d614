#pragma once

#include <QListWidget>
#include <QStringList>

namespace vaskel {

// The entry list of a job page: accepts dropped files whose extension is allowed
// and reports their paths; it never adds entries itself.
class DragDropListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit DragDropListWidget(QWidget *parent = nullptr,
                                const QStringList &allowed_extensions = QStringList());

    const QStringList &allowed_extensions() const { return allowed_extensions_; }

signals:
    void filesDropped(const QStringList &files);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QStringList allowed_extensions_;
};

}  // namespace vaskel
