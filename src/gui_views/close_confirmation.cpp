/*
 * The close confirmation used by the window is held in a replaceable, process-wide function object
 * that starts as a modal Spanish yes/no question box.
 */
#include "gui_views/close_confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace vaskel {

CloseConfirmation &close_confirmation()
{
    // The static is initialised once; callers receive a reference, so an assignment through it
    // replaces the answer for every later call.
    static CloseConfirmation confirmation = ask_close_during_job;
    return confirmation;
}

bool ask_close_during_job(QWidget *window)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmar salida"),
                    QStringLiteral("Hay un trabajo en curso.\nSi cierra la ventana, el trabajo se "
                                   "cancelará y se borrarán sus archivos.\n¿Desea salir?"),
                    QMessageBox::NoButton, window);
    QPushButton *yes = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    // Setting "No" as both the default and the escape button means Enter and Esc both decline.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Any outcome other than a click on "Sí" counts as declining the close.
    return box.clickedButton() == yes;
}

}  // namespace vaskel
