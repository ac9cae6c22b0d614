#pragma once

#include <QWidget>

namespace vaskel {

class ConverterView : public QWidget {
    Q_OBJECT
public:
    explicit ConverterView(QWidget *parent = nullptr);

public slots:
    void reset_ui();
};

}  // namespace vaskel
