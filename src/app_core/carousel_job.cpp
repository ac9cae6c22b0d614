/*
 * Runs one picture-carousel encode. On first use it makes a private temporary directory,
 * standardises the pictures into frames there and lists them in a concat file. It then builds the
 * encoder command from that list and hands it to a worker. prepare_frames must run before
 * build_command, because the command reads concat_file_. remove_files deletes the list and the
 * directory afterwards.
 */
#include "app_core/carousel_job.h"

#include "app_core/engine_error.h"
#include "app_core/ffmpeg_worker.h"
#include "app_core/media_processor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vaskel {

void CarouselJob::create_temp_dir()
{
    // QTemporaryDir creates the directory with owner-only permissions and a unique name.
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vaskel-carousel-XXXXXX")));
    if (!dir.isValid())
        throw EngineError(
            QStringLiteral("No se pudo crear el directorio temporal: %1").arg(dir.errorString()));
    dir.setAutoRemove(false);  // the job's end removes it, see remove_files()
    temp_dir_ = dir.path();
}

void CarouselJob::prepare_frames(const QStringList &images, int seconds_per_image)
{
    if (temp_dir_.isEmpty())
        create_temp_dir();
    const QStringList frames = MediaProcessor::prepare_images_for_carousel(images, temp_dir_);
    // An empty frame list means no picture could be used; a shorter list than the input is
    // accepted.
    if (frames.isEmpty())
        throw EngineError(QStringLiteral("No se pudo procesar ninguna imagen."));
    concat_file_ =
        MediaProcessor::generate_carousel_concat_file(frames, seconds_per_image, temp_dir_);
}

QStringList CarouselJob::build_command(const QString &audio_path, const QString &output_path) const
{
    return MediaProcessor::get_carousel_command(concat_file_, audio_path, output_path);
}

double CarouselJob::total_duration(int image_count, int seconds_per_image)
{
    // This is the expected length handed on with the worker; for example, 4 pictures at 3 seconds
    // give 12.0.
    return double(image_count) * seconds_per_image;
}

FFmpegWorker *CarouselJob::create_worker(const QStringList &command, double total_duration)
{
    return new FFmpegWorker(command, total_duration);
}

void CarouselJob::remove_files()
{
    if (!concat_file_.isEmpty() && QFileInfo::exists(concat_file_))
        QFile::remove(concat_file_);
    // This takes the frames and anything else left in the directory, including the list when it
    // was written there.
    if (!temp_dir_.isEmpty() && QFileInfo::exists(temp_dir_))
        QDir(temp_dir_).removeRecursively();
}

}  // namespace vaskel
