#pragma once

#include <QWidget>

namespace vaskel {

class CarouselView : public QWidget {
    Q_OBJECT
public:
    explicit CarouselView(QWidget *parent = nullptr);

public slots:
    void reset_ui();
};

}  // namespace vaskel
