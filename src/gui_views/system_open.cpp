/*
 * Opens a file's folder, or the file itself, with the desktop's opener and reports failures
 * through an OpenFailure callback. On Windows, show_in_folder starts explorer detached and
 * open_with_default_application calls ShellExecuteExW; both report at once, and only when the
 * start itself fails. Elsewhere both go through run_opener, which starts open or xdg-open as a
 * heap QProcess. Its signals report a failed start, an abnormal end or a non-zero exit later from
 * the event loop, and then schedule its deletion. failure_text builds every message.
 */
#include "gui_views/system_open.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QProcess>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif

namespace vaskel {

namespace {

// Example: program "xdg-open", reason "con el código de salida 3" and file "/a/b.ts" give
// "xdg-open falló con el código de salida 3. Archivo: /a/b.ts".
QString failure_text(const QString &program, const QString &reason, const QString &file_path)
{
    return QStringLiteral("%1 falló %2. Archivo: %3")
        .arg(program, reason, QDir::toNativeSeparators(file_path));
}

#ifdef Q_OS_WIN

// explorer's exit status says nothing about success, so it is only started.
void start_detached(const QString &program, const QString &argument, const QString &file_path,
                    const OpenFailure &on_failure)
{
    // A local QProcess is enough here: startDetached leaves the child running after this object is
    // destroyed, and errorString still describes a failed start.
    QProcess process;
    process.setProgram(program);
    process.setArguments({argument});
    if (!process.startDetached())
        on_failure(failure_text(
            program, QStringLiteral("al iniciarse (%1)").arg(process.errorString()), file_path));
}

#else

// The process object is not a child of `context`: destroying the page must not kill
// a player that the opener became. It deletes itself when the opener ends.
void run_opener(const QString &program, const QString &argument, const QString &file_path,
                QObject *context, OpenFailure on_failure)
{
    auto *process = new QProcess();
    process->setProgram(program);
    process->setArguments({argument});
    // The opener's output goes straight to this program's stdout and stderr, so nothing has to
    // read the process's pipes.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The QPointer turns null when `context` is destroyed, so a late failure for a page that no
    // longer exists is dropped instead of calling into it.
    QPointer<QObject> alive(context);
    const auto report = [alive, on_failure](const QString &error) {
        if (alive)
            on_failure(error);
    };
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, program, file_path, report](QProcess::ProcessError error) {
            // Other errors, such as a crash, are followed by `finished`, which reports them. Only
            // FailedToStart comes without a `finished`, so only this case reports and deletes
            // here.
            if (error != QProcess::FailedToStart)
                return;
            report(failure_text(program,
                                QStringLiteral("al iniciarse (%1)").arg(process->errorString()),
                                file_path));
            process->deleteLater();
        });
    QObject::connect(
        process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
        [process, program, file_path, report](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit)
                report(failure_text(program, QStringLiteral("al terminar de forma anormal"),
                                    file_path));
            else if (code != 0)
                report(failure_text(program, QStringLiteral("con el código de salida %1").arg(code),
                                    file_path));
            // deleteLater rather than delete, because the process is still emitting the signal
            // that runs this lambda.
            process->deleteLater();
        });
    process->start();
}

#endif

}  // namespace

void show_in_folder(const QString &file_path, QObject *context, OpenFailure on_failure)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(context);
    start_detached(QStringLiteral("explorer"),
                   QStringLiteral("/select,")
                       + QDir::toNativeSeparators(QDir::cleanPath(file_path)),
                   file_path, on_failure);
#elif defined(Q_OS_MACOS)
    // The opener gets the file's directory, not the file, so no file is selected on these
    // platforms.
    run_opener(QStringLiteral("open"), QFileInfo(file_path).path(), file_path, context,
               std::move(on_failure));
#else
    run_opener(QStringLiteral("xdg-open"), QFileInfo(file_path).path(), file_path, context,
               std::move(on_failure));
#endif
}

void open_with_default_application(const QString &file_path, QObject *context,
                                   OpenFailure on_failure)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(context);
    // `native` must outlive the ShellExecuteExW call, because lpFile points into its UTF-16
    // buffer.
    const QString native = QDir::toNativeSeparators(file_path);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // SEE_MASK_FLAG_NO_UI keeps the shell from showing an error dialog of its own, so the failure
    // reaches the user only through on_failure.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = reinterpret_cast<LPCWSTR>(native.utf16());
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        on_failure(failure_text(
            QStringLiteral("ShellExecuteEx"),
            QStringLiteral("(%1)").arg(qt_error_string(static_cast<int>(GetLastError()))),
            file_path));
#elif defined(Q_OS_MACOS)
    run_opener(QStringLiteral("open"), file_path, file_path, context, std::move(on_failure));
#else
    run_opener(QStringLiteral("xdg-open"), file_path, file_path, context, std::move(on_failure));
#endif
}

}  // namespace vaskel
