#include "app_core/jobs/job_temp_dir.h"

#include "app_core/engine_error.h"

#include <QDir>
#include <QTemporaryDir>

namespace vaskel {

QString create_job_temp_dir(const QString &name_template)
{
    // QTemporaryDir creates the directory with owner-only permissions.
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(name_template));
    if (!dir.isValid())
        throw EngineError(
            QStringLiteral("No se pudo crear el directorio temporal: %1").arg(dir.errorString()));
    dir.setAutoRemove(false);
    return dir.path();
}

}  // namespace vaskel
