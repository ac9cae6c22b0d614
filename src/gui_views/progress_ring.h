#pragma once

#include <QWidget>

namespace vaskel {

// A 120x120 ring: a pale track, a clockwise arc for the share done from 12 o'clock,
// and the percentage in the middle.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr);

    int value() const { return _value; }
    int maximum() const { return _max; }

    // The arc's span in Qt's sixteenths of a degree as computed from value and maximum
    // (drawn negated, so a positive span runs clockwise), and the text shown.
    int span() const;
    QString text() const;

public slots:
    void setValue(int value);
    void setMaximum(int max_val);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _value = 0;
    int _max = 100;
};

}  // namespace vaskel
