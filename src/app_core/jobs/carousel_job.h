#pragma once

#include <QString>
#include <QStringList>

namespace vaskel {

class FFmpegWorker;

// The steps of one carousel job, shared by the carousel page and the command-line
// tool: standardise the images into a fresh temporary directory, write the carousel
// list there, build the carousel command, make its worker, and at the end remove
// the job's own files. The caller logs between the steps and decides on failures.
class CarouselJob {
public:
    CarouselJob() = default;
    CarouselJob(const CarouselJob &) = delete;
    CarouselJob &operator=(const CarouselJob &) = delete;

    // Creates the job's fresh owner-only temporary directory. Throws EngineError.
    void create_temp_dir();

    // Standardises `images` into the temporary directory (created first if there is
    // none yet) and writes the carousel list with `seconds_per_image`. Throws
    // ValidationError for a refused image and EngineError("No se pudo procesar
    // ninguna imagen.") when no frame was made.
    void prepare_frames(const QStringList &images, int seconds_per_image);

    // The carousel command for the list written above, ending after the frames made
    // times their seconds. Throws ValidationError for an unacceptable audio file.
    QStringList build_command(const QString &audio_path, const QString &output_path) const;

    // The expected length: every image gathered, times the seconds per image.
    static double total_duration(int image_count, int seconds_per_image);

    // A new worker for `command`; the caller owns it and starts it.
    static FFmpegWorker *create_worker(const QStringList &command, double total_duration);

    // Deletes the carousel list, then the temporary directory with all it holds.
    // Errors are ignored. Safe to call more than once.
    void remove_files();

    QString temp_dir() const { return temp_dir_; }
    QString concat_file() const { return concat_file_; }

private:
    QString temp_dir_;
    QString concat_file_;
    double frames_length_ = 0;  // seconds: frames made times seconds per image
};

}  // namespace vaskel
