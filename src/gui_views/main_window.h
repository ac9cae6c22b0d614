#pragma once

#include <QMainWindow>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vaskel {

class CarouselView;
class ConverterView;
class UpdateCheckerThread;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    QPushButton *btn_home = nullptr;
    QStackedWidget *stack = nullptr;
    QLabel *update_msg_label = nullptr;
    ConverterView *converter_view = nullptr;
    CarouselView *carousel_view = nullptr;
    UpdateCheckerThread *update_checker = nullptr;

public slots:
    void go_to_convert();
    void go_to_carousel();
    // "Ajustes": the broadcast settings dialog, modal to the window; it saves what
    // it accepts itself.
    void open_settings();
    void show_update_message(const QString &version, const QString &url);

    // Files handed to the program when it starts, as the desktop's "Abrir con" does:
    // those the converter page's list accepts from a drop open that page, in order.
    // Nothing happens when none is accepted.
    void open_files(const QStringList &paths);

protected:
    // While a job runs, closing asks first; on "Sí" the jobs are cancelled (their
    // files go as for any cancel) and the window closes, on "No" nothing changes.
    void closeEvent(QCloseEvent *event) override;

private:
    void init_ui();
    void check_for_updates();
};

}  // namespace vaskel
