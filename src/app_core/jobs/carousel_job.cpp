#include "app_core/jobs/carousel_job.h"

#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "app_core/jobs/job_temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vaskel {

void CarouselJob::create_temp_dir()
{
    temp_dir_ = create_job_temp_dir(QStringLiteral("vaskel-carousel-XXXXXX"));
}

void CarouselJob::prepare_frames(const QStringList &images, int seconds_per_image)
{
    if (temp_dir_.isEmpty())
        create_temp_dir();
    const QStringList frames = MediaProcessor::prepare_images_for_carousel(images, temp_dir_);
    if (frames.isEmpty())
        throw EngineError(QStringLiteral("No se pudo procesar ninguna imagen."));
    concat_file_ =
        MediaProcessor::generate_carousel_concat_file(frames, seconds_per_image, temp_dir_);
    frames_length_ = total_duration(frames.size(), seconds_per_image);
}

QStringList CarouselJob::build_command(const QString &audio_path, const QString &output_path) const
{
    return MediaProcessor::get_carousel_command(concat_file_, audio_path, output_path,
                                                frames_length_);
}

double CarouselJob::total_duration(int image_count, int seconds_per_image)
{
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
    if (!temp_dir_.isEmpty() && QFileInfo::exists(temp_dir_))
        QDir(temp_dir_).removeRecursively();
}

}  // namespace vaskel
