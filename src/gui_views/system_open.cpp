#include "gui_views/system_open.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif

namespace vaskel {

QString start_detached(const QString &program, const QString &argument)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({argument});
    if (process.startDetached())
        return QString();
    // On Unix a failed exec in the child leaves QProcess without a reason; the usual
    // one is a program that is not installed.
    if (process.error() == QProcess::UnknownError
        && QStandardPaths::findExecutable(program).isEmpty())
        return QStringLiteral("%1: %2").arg(program, qt_error_string(ENOENT));
    return QStringLiteral("%1: %2").arg(program, process.errorString());
}

QString show_in_folder(const QString &file_path)
{
#if defined(Q_OS_WIN)
    return start_detached(QStringLiteral("explorer"),
                          QStringLiteral("/select,")
                              + QDir::toNativeSeparators(QDir::cleanPath(file_path)));
#elif defined(Q_OS_MACOS)
    return start_detached(QStringLiteral("open"), QFileInfo(file_path).path());
#else
    return start_detached(QStringLiteral("xdg-open"), QFileInfo(file_path).path());
#endif
}

QString open_with_default_application(const QString &file_path)
{
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(file_path);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = reinterpret_cast<LPCWSTR>(native.utf16());
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info))
        return QString();
    return qt_error_string(static_cast<int>(GetLastError()));
#elif defined(Q_OS_MACOS)
    return start_detached(QStringLiteral("open"), file_path);
#else
    return start_detached(QStringLiteral("xdg-open"), file_path);
#endif
}

}  // namespace vaskel
