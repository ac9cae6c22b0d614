/*
 * Provides the replaceable overwrite question the job pages call, and its default implementation:
 * a native message box on Windows and a Qt question box elsewhere.
 */
#include "gui_views/overwrite_confirmation.h"

#include <QFileInfo>
#include <QMessageBox>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vaskel {

namespace {

const QString kTitle = QStringLiteral("Confirmar guardar como");

}  // namespace

OverwriteConfirmation &overwrite_confirmation()
{
    // A function-local static is created on the first call and the same object is returned after
    // that, so an answer stored through the reference stays in effect for every later caller.
    static OverwriteConfirmation confirmation = ask_overwrite;
    return confirmation;
}

QString overwrite_question(const QString &output_path)
{
    return QStringLiteral("El archivo '%1' ya existe.\n¿Desea reemplazarlo?")
        .arg(QFileInfo(output_path).fileName());
}

bool ask_overwrite(QWidget *page, const QString &output_path)
{
    const QString text = overwrite_question(output_path);
#ifdef Q_OS_WIN
    Q_UNUSED(page);
    // MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, with no owner window.
    const UINT type = 308;
    return MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.utf16()),
                       reinterpret_cast<LPCWSTR>(kTitle.utf16()), type)
           == IDYES;
#else
    return QMessageBox::question(page, kTitle, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
#endif
}

}  // namespace vaskel
