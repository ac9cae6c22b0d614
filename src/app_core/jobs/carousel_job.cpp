// The carousel job's steps, run by FFmpegWorker in its own thread.
#include "app_core/jobs/carousel_job.h"

#include "app_core/encoder/encoder_program.h"
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/ffmpeg_processor/repeatable_gop.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "app_core/jobs/job_temp_dir.h"
#include "app_core/jobs/job_texts.h"
#include "app_core/jobs/loudness_step.h"
#include "app_core/jobs/output_verification.h"
#include "app_core/loudness/loudness_gain.h"
#include "app_core/settings/stream_identity.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace vaskel {

namespace {

const QString kListError = QStringLiteral("Error creando lista de imágenes: ");

}  // namespace

JobWorker::Outcome FFmpegWorker::_run_carousel()
{
    const CarouselJob &job = *carousel_;

    // Everything that can be refused is refused before anything is made: the output,
    // every image in its order, then the audio.
    QString output_path;
    try {
        QStringList inputs = job.images;
        if (!job.audio.isEmpty())
            inputs << job.audio;
        output_path = OutputFile::check(job.output, inputs);
    } catch (const std::exception &e) {
        return {false, error_message(e)};
    }
    try {
        for (const QString &image : job.images)
            MediaProcessor::validate_file(image, IMAGE_EXTENSIONS);
    } catch (const std::exception &e) {
        return {false, kListError + error_message(e)};
    }
    QString audio;  // the song's absolute path
    if (!job.audio.isEmpty()) {
        try {
            audio = MediaProcessor::validate_file(job.audio, AUDIO_EXTENSIONS);
        } catch (const std::exception &e) {
            emit log(QStringLiteral("Error de validación: ") + error_message(e));
            return {false, QStringLiteral("Proceso abortado por seguridad.")};
        }
    }

    // The job's own files go before its `finished`, whatever the outcome.
    QString temp_dir;
    const auto remove_temp_dir = qScopeGuard([&temp_dir] {
        if (!temp_dir.isEmpty())
            QDir(temp_dir).removeRecursively();
    });
    QString concat_file;
    QStringList frames;
    double frames_length = 0;  // seconds: the frames made times their seconds each
    try {
        temp_dir = create_job_temp_dir(QStringLiteral("vaskel-carousel-XXXXXX"));
    } catch (const std::exception &e) {
        return {false, kListError + error_message(e)};
    }
    OutputFile output(output_path, job.existing_output);
    try {
        output.create_temporary(temp_dir);
    } catch (const std::exception &e) {
        return {false, error_message(e)};
    }

    emit log(QStringLiteral("Estandarizando imágenes a 1920x1080..."));
    try {
        const std::optional<QStringList> made = _standardise(temp_dir);
        if (!made)
            return {false, kCancelledMessage};
        if (made->isEmpty())
            throw EngineError(QStringLiteral("No se pudo procesar ninguna imagen."));
        frames = *made;
        concat_file =
            MediaProcessor::generate_carousel_concat_file(frames, job.seconds_per_image, temp_dir);
        frames_length = double(frames.size()) * job.seconds_per_image;
    } catch (const std::exception &e) {
        return {false, kListError + error_message(e)};
    }

    // The song is measured once: every round of its loop gets the same gain.
    const std::optional<LoudnessTarget> target = loudness_target(job.broadcast.loudness);
    const ChildRunner run = [this](const QStringList &command,
                                   const std::function<void(const QString &)> &on_line) {
        return run_child(command, on_line);
    };
    std::optional<LoudnessMeasurement> measured;
    QString gain;
    if (target && !audio.isEmpty()) {
        emit log(QStringLiteral("Midiendo la sonoridad del audio..."));
        try {
            measured = measure_loudness(run, locate_encoder(), audio);
        } catch (const std::exception &) {
            // Only a stop keeps the meter from starting; the encode reports it.
        }
        if (measured)
            gain = loudness_gain_filter(*measured, *target);
    }

    try {
        command =
            with_stream_identity(MediaProcessor::get_carousel_command(
                                     concat_file, job.audio, output.encoder_target(), frames_length,
                                     gain, job.broadcast.carousel_silent_audio),
                                 job.broadcast);
        emit log(QStringLiteral("Iniciando: ") + command.join(QLatin1Char(' ')));
    } catch (const ValidationError &e) {
        emit log(QStringLiteral("Error de validación: ") + e.message());
        return {false, QStringLiteral("Proceso abortado por seguridad.")};
    } catch (const std::exception &e) {
        emit log(QStringLiteral("Error inesperado: ") + error_message(e));
        return {false, QStringLiteral("Error en la creación del comando.")};
    }

    // The repeated pictures' join carries neither a gain on the song nor a silent
    // track: carousels that need either are encoded the full way.
    const bool silent_track = job.audio.isEmpty() && job.broadcast.carousel_silent_audio;
    std::optional<Outcome> repeated;
    if (job.seconds_per_image >= kMinRepeatedCarouselSeconds && gain.isEmpty() && !silent_track)
        repeated = _run_repeated_carousel(frames, temp_dir, output.encoder_target(), frames_length);
    const Outcome outcome = repeated ? *repeated : _run_command();
    if (!outcome.success)
        return outcome;
    if (target && !audio.isEmpty()) {
        std::optional<LoudnessMeasurement> result;
        if (measured && !measured->silent()) {
            try {
                result = measure_loudness(run, command.first(), output.encoder_target());
            } catch (const std::exception &) {
                // A stop after the encode: the result goes without its reading.
            }
        }
        emit log(loudness_log_line(measured, *target, result));
    }
    // The finished stream is checked as a receiver would see it before it takes the
    // output's name; a stop meanwhile cancels the job.
    const std::optional<QString> verification = verify_output(output.temporary_path(), _is_running);
    if (!verification)
        return {false, kCancelledMessage};
    emit log(*verification);
    try {
        output.commit();
    } catch (const std::exception &e) {
        return {false, error_message(e)};
    }
    return outcome;
}

std::optional<JobWorker::Outcome> FFmpegWorker::_run_repeated_carousel(const QStringList &frames,
                                                                       const QString &temp_dir,
                                                                       const QString &target,
                                                                       double total)
{
    const CarouselJob &job = *carousel_;
    const QString encoder = command.first();
    const QString unit_dir = QDir(temp_dir).filePath(QStringLiteral("unit"));
    QDir().mkpath(unit_dir);
    const QDir dir(unit_dir);
    const auto file = [&dir](const QString &name) { return dir.filePath(name); };
    // The unit: every picture for one group of pictures, in order, and the last once
    // more, because the encoder ends a stream with a group that is not steady.
    QStringList unit_frames = frames;
    unit_frames << frames.last();
    const double gop_seconds =
        double(broadcast_profile::frames_per_gop()) / broadcast_profile::frames_per_second;
    const QString unit = file(QStringLiteral("unit.ts"));
    const QString unit_list =
        MediaProcessor::generate_carousel_concat_file(unit_frames, gop_seconds, unit_dir);
    percentage_floor_ = 0;
    Outcome step = _run_child_command(MediaProcessor::get_carousel_command(
        unit_list, QString(), unit, unit_frames.size() * gop_seconds));
    if (!step.success)
        return step;

    // Every picture's group must be one that can be repeated; otherwise the whole
    // carousel is encoded the full way.
    const RepeatableGops verdict = judge_gops(unit);
    bool repeatable = verdict.refusals.size() == std::size_t(unit_frames.size());
    for (int k = 0; repeatable && k < frames.size(); ++k)
        repeatable = verdict.repeatable(std::size_t(k));
    if (!repeatable) {
        QDir(unit_dir).removeRecursively();
        percentage_floor_ = -1;
        return std::nullopt;
    }

    step = _run_child_command(
        MediaProcessor::get_gop_split_command(encoder, unit, file(QStringLiteral("gop_%03d.nut"))));
    if (!step.success)
        return step;
    // Each picture's group repeated for its seconds; the pieces' reports carry the
    // percentage on along the carousel's timeline.
    QStringList pieces;
    QList<double> lengths;
    for (int k = 0; k < frames.size(); ++k) {
        const QString piece = file(QStringLiteral("piece_%1.ts").arg(k, 4, 10, QLatin1Char('0')));
        percentage_offset_ = double(k) * job.seconds_per_image;
        step = _run_child_command(MediaProcessor::get_gop_piece_command(
            encoder, file(QStringLiteral("gop_%1.nut").arg(k, 3, 10, QLatin1Char('0'))),
            job.seconds_per_image, piece));
        if (!step.success)
            return step;
        pieces << piece;
        lengths << job.seconds_per_image;
    }
    percentage_offset_ = 0;
    percentage_floor_ = 101;  // the join's own times say nothing new
    const QString piece_list = file(QStringLiteral("pieces.txt"));
    MediaProcessor::write_segment_list(piece_list, pieces, lengths);
    return _run_child_command(with_stream_identity(
        MediaProcessor::get_carousel_join_command(encoder, piece_list, job.audio, target, total),
        job.broadcast));
}

std::optional<QStringList> FFmpegWorker::_standardise(const QString &temp_dir)
{
    // Each image is standardised on its own, into a scratch directory, and its frame
    // then takes its place in the list as "frame_{i:04d}.jpg", as if all had been
    // standardised in one call.
    const QString scratch = QDir(temp_dir).filePath(QStringLiteral("scratch"));
    QDir().mkpath(scratch);
    QStringList frames;
    for (int i = 0; i < carousel_->images.size(); ++i) {
        if (!_is_running)
            return std::nullopt;
        const QStringList made =
            MediaProcessor::prepare_images_for_carousel({carousel_->images.at(i)}, scratch);
        if (made.isEmpty())
            continue;  // not decodable: skipped, as the standardisation does
        const QString frame =
            QDir(temp_dir).filePath(QStringLiteral("frame_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::rename(made.first(), frame))
            throw EngineError(QStringLiteral("No se pudo guardar el fotograma: %1").arg(frame));
        frames << frame;
    }
    QDir(scratch).removeRecursively();
    return frames;
}

}  // namespace vaskel
