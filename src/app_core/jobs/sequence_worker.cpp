/*
 * Builds one transport stream from an ordered list of stills and videos. run_job checks the output
 * and every item, then calls _encode_item for each item in turn. _encode_item picks a still or a
 * video command, brings a video's sound to the norm, and turns the encoder's lines into progress
 * and a frame count. With several items, each item becomes a numbered segment in the job's
 * temporary directory and _join concatenates them; a single item is encoded straight to the
 * output's encoder target. temp_dir_ is set by run_job, every later step writes into it, and run
 * removes it after the base run returns.
 */
#include "app_core/jobs/sequence_worker.h"

#include "app_core/encoder/clock_text.h"
#include "app_core/encoder/encoder_diagnostics.h"
#include "app_core/encoder/encoder_program.h"
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/ffmpeg_processor/repeatable_gop.h"
#include "app_core/jobs/job_temp_dir.h"
#include "app_core/jobs/job_texts.h"
#include "app_core/jobs/loudness_step.h"
#include "app_core/jobs/output_file.h"
#include "app_core/jobs/output_verification.h"
#include "app_core/loudness/loudness_gain.h"
#include "app_core/settings/stream_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vaskel {

namespace {

// A failure message with the encoder's own statement of the reason, when it gave one.
QString with_reason(const QString &message, const EncoderDiagnostics &diagnostics)
{
    // error_lines holds the encoder's failure statements gathered from its output. With none, the
    // message goes out unchanged; otherwise they follow it, one per line, under a heading.
    const QStringList reasons = diagnostics.error_lines();
    if (reasons.isEmpty())
        return message;
    return message + QStringLiteral("\nDetalle de FFmpeg:\n") + reasons.join(QLatin1Char('\n'));
}

// The validation an item gets before anything starts: what its own step would ask
// of it, so that the messages are the same and come in the same order.
QString validated_item(const QString &item)
{
    // An empty entry is refused here, before validate_file sees it.
    if (item.isEmpty())
        throw ValidationError(QStringLiteral("Archivo inválido o inexistente: %1").arg(item));
    // The extension list is chosen from the item's own path: images are checked against
    // IMAGE_EXTENSIONS and everything else against VIDEO_EXTENSIONS.
    return MediaProcessor::validate_file(item,
                                         is_image_path(item) ? IMAGE_EXTENSIONS : VIDEO_EXTENSIONS);
}

}  // namespace

SequenceWorker::SequenceWorker(const QStringList &input_items, const QString &output_file,
                               int image_duration, ExistingOutput existing_output,
                               const BroadcastSettings &broadcast, QObject *parent)
    : JobWorker(parent), input_items(input_items), output_file(output_file),
      image_duration(image_duration), existing_output(existing_output), broadcast(broadcast)
{
}

SequenceWorker::~SequenceWorker()
{
    stop_and_wait();
}

void SequenceWorker::run()
{
    JobWorker::run();
    // temp_dir_ stays empty when run_job returned before creating the directory, so nothing is
    // removed then.
    if (!temp_dir_.isEmpty())
        QDir(temp_dir_).removeRecursively();
}

JobWorker::Outcome SequenceWorker::run_job()
{
    try {
        const int total_items = input_items.size();
        // With no items the job reports success at once, without checking or writing any output.
        if (total_items == 0)
            return {true, QStringLiteral("Secuencia completada con éxito.")};

        // Everything that can be refused is refused before the first child: the
        // output, then every item in its order.
        const QString output_path = OutputFile::check(output_file, input_items);
        QStringList items;
        for (const QString &item : input_items)
            items << validated_item(item);

        // The directory is created only after every check has passed; from here on, run removes it
        // whatever the outcome.
        temp_dir_ = create_job_temp_dir(QStringLiteral("vaskel-sequence-XXXXXX"));
        OutputFile output(output_path, existing_output);
        // The result is written under a temporary name in that directory and gets the output's
        // name only through commit at the end.
        output.create_temporary(temp_dir_);
        QStringList temp_ts_files;
        QList<double> segment_lengths;  // picture lengths of the segments, in seconds
        // Each _encode_item call fills this in; the value left by the last item is the one the
        // join uses.
        QString encoder;

        for (int i = 0; i < total_items; ++i) {
            // A stop is checked only before each item starts; the loop then leaves and the job
            // reports cancellation below.
            if (!_is_running)
                break;
            const QString &item = input_items.at(i);
            emit log(QStringLiteral("\nProcesando elemento %1 de %2: %3")
                         .arg(i + 1)
                         .arg(total_items)
                         .arg(QFileInfo(item).fileName()));
            // One item needs no join, so it goes straight to the encoder target. Otherwise items
            // get zero-padded names, e.g. item 3 becomes segment_0003.ts.
            const QString segment =
                total_items == 1
                    ? output.encoder_target()
                    : QDir(temp_dir_).filePath(
                        QStringLiteral("segment_%1.ts").arg(i, 4, 10, QLatin1Char('0')));
            const std::optional<double> length =
                _encode_item(i, item, items.at(i), segment, encoder);
            // Every segment is joined, even one whose length is unknown. A missing length only
            // shortens segment_lengths, which then no longer has one entry per segment.
            temp_ts_files.append(segment);
            if (length)
                segment_lengths.append(*length);
            // With N items, each item gets an equal share of 100/(N+1) and the join gets the last
            // share. E.g. N=3 gives 25, 50 and 75 after the items, and 100 from _join.
            emit progress(total_items == 1 ? 100 : int(double(i + 1) / (total_items + 1) * 100));
        }

        if (!_is_running)
            return {false, kCancelledMessage};
        if (total_items > 1)
            _join(encoder, temp_ts_files, segment_lengths, output.encoder_target());
        // The finished stream is checked as a receiver would see it before it takes the
        // output's name; a stop meanwhile cancels the job.
        const std::optional<QString> verification =
            verify_output(output.temporary_path(), _is_running);
        // No value means a stop came during verification; the temporary file is then not
        // committed.
        if (!verification)
            return {false, kCancelledMessage};
        emit log(*verification);
        // Only here does the result take the output's name.
        output.commit();
        return {true, QStringLiteral("Secuencia completada con éxito.")};
    } catch (const std::exception &e) {
        return {false, error_message(e)};
    } catch (...) {
        return {false, QStringLiteral("Error inesperado en la secuencia.")};
    }
}

std::optional<double> SequenceWorker::_encode_item(int i, const QString &item,
                                                   const QString &validated, const QString &segment,
                                                   QString &encoder)
{
    const int total_items = input_items.size();
    const bool image = is_image_path(item);
    // The encoder is located afresh for each item and handed back through the reference.
    encoder = locate_encoder();

    EncoderDiagnostics diagnostics;
    // A still's length is known beforehand. A video's length stays zero until the encoder prints a
    // duration, and progress waits for it.
    double item_duration = image ? image_duration : 0;
    std::optional<qint64> frames_written;
    // Every line goes to the diagnostics for a failure's reason. Each frame marker overwrites the
    // last one, so the final count remains.
    const LineHandler on_line = [&](const QString &line) {
        diagnostics.add(line);
        if (const std::optional<qint64> frames = find_frame_marker(line))
            frames_written = frames;
        // Only the first duration marker sets a video's length; later ones are ignored once it is
        // non-zero.
        if (item_duration == 0) {
            if (const std::optional<double> length = find_duration_marker(line))
                item_duration = *length;
        }
        if (item_duration == 0)
            return;
        if (const std::optional<double> position = find_time_marker(line)) {
            // The clamp keeps a position past the expected length from reporting more than the
            // item's share.
            const double fraction = std::clamp(*position / item_duration, 0.0, 1.0);
            if (total_items == 1) {
                emit progress(int(fraction * 100));
            } else {
                // These are the same shares run_job uses. E.g. item 1 of 3, halfway through, gives
                // 25 + 0.5 × 25 = 37.
                const double base = double(i) / (total_items + 1) * 100;
                const double share = fraction * 100 / (total_items + 1);
                emit progress(int(base + share));
            }
        }
    };
    // It is evaluated when called, after the child has run, so it sees the last count. Seconds are
    // frames divided by the profile's frame rate; no marker gives no length.
    const auto frames_length = [&]() -> std::optional<double> {
        if (!frames_written)
            return std::nullopt;
        return double(*frames_written) / broadcast_profile::frames_per_second;
    };

    // A video's own sound is measured and brought to the norm; the silence given to
    // images and to videos without sound is left alone.
    const std::optional<LoudnessTarget> target = loudness_target(broadcast.loudness);
    const ChildRunner run = [this](const QStringList &command,
                                   const std::function<void(const QString &)> &handler) {
        return run_child(command, handler);
    };
    // This is set when this video's sound is to be normalised, and it also decides whether a
    // result line is logged after the encode.
    bool normalised = false;
    std::optional<LoudnessMeasurement> measured;

    QStringList command;
    if (image) {
        emit log(QStringLiteral("-> Estandarizando imagen..."));
        const QStringList frames =
            MediaProcessor::prepare_images_for_carousel({validated}, temp_dir_);
        if (frames.isEmpty())
            throw EngineError(QStringLiteral("No se pudo estandarizar la imagen: %1").arg(item));
        emit log(QStringLiteral("-> Generando segmento de vídeo (con audio silencioso)..."));
        // At kMinRepeatedStillSeconds or longer, the repeated-group path is tried first. When it
        // returns false, nothing was written and the full still encode below runs instead.
        if (image_duration >= kMinRepeatedStillSeconds
            && _encode_repeated_still(item, encoder, frames.first(), segment, on_line))
            return frames_length();
        command = MediaProcessor::get_still_image_segment_command(encoder, frames.first(),
                                                                  image_duration, segment);
    } else {
        // One probe run tells both whether there is sound and how the picture's colours
        // are to be converted. It is the job's child while it runs, so a stop ends it.
        const MediaProcessor::StreamFacts facts =
            MediaProcessor::probe_streams(validated, child_slot());
        QString gain;
        // Sound is measured only when there is a norm to meet. A failed or silent measurement
        // leaves gain empty, so the video is converted with its sound unchanged.
        if (facts.has_audio && target) {
            normalised = true;
            emit log(QStringLiteral("-> Midiendo la sonoridad..."));
            measured = measure_loudness(run, encoder, validated);
            if (measured)
                gain = loudness_gain_filter(*measured, *target);
        }
        emit log(QStringLiteral("-> Transcodificando vídeo..."));
        // A video without sound gets a silent track added instead of a gain.
        command =
            facts.has_audio
                ? MediaProcessor::get_convert_command(validated, segment, facts.video_colour, gain)
                : MediaProcessor::get_convert_command_with_silent_audio(validated, segment,
                                                                        facts.video_colour);
    }
    // Every segment carries the tables the output will have.
    command = with_stream_identity(command, broadcast);

    // The still and video paths both feed on_line, so progress, frame count and diagnostics are
    // gathered alike.
    const int status = run_child(command, on_line);
    if (status != 0)
        throw EngineError(with_reason(
            QStringLiteral("FFmpeg falló al procesar el archivo %1").arg(item), diagnostics));
    // target surely exists here, because normalised is set only with one. The segment is measured
    // again only when the first reading found real sound; otherwise the log line gets no second
    // reading.
    if (normalised) {
        std::optional<LoudnessMeasurement> result;
        if (measured && !measured->silent())
            result = measure_loudness(run, encoder, segment);
        emit log(loudness_log_line(measured, *target, result));
    }
    return frames_length();
}

bool SequenceWorker::_encode_repeated_still(const QString &item, const QString &encoder,
                                            const QString &frame, const QString &segment,
                                            const LineHandler &on_line)
{
    const QDir dir(temp_dir_);
    // Every still item reuses these fixed names; the cleanup at the end keeps one item's files
    // from meeting the next item's.
    const QString unit = dir.filePath(QStringLiteral("still_unit.ts"));
    const QString gop = dir.filePath(QStringLiteral("still_gop_000.nut"));
    // These diagnostics gather the lines of every step, so a failure in any step reports the
    // encoder's reasons.
    EncoderDiagnostics diagnostics;
    const LineHandler keep = [&diagnostics](const QString &line) { diagnostics.add(line); };
    // A non-zero status from any step throws and skips the rest, cleanup included; those files
    // then go with the temporary directory in run.
    const auto run_step = [&](const QStringList &command, const LineHandler &handler) {
        if (run_child(command, handler) != 0)
            throw EngineError(with_reason(
                QStringLiteral("FFmpeg falló al procesar el archivo %1").arg(item), diagnostics));
    };

    run_step(still_unit_command(encoder, frame, unit), keep);
    // The unit's first group is repeated only when the buffer model survives it;
    // otherwise the still is encoded the full way.
    const bool repeatable = judge_gops(unit).repeatable(0);
    if (repeatable) {
        // The split writes each group to still_gop_NNN.nut. The loop repeats the first one,
        // still_gop_000.nut, for image_duration seconds into the segment, with the stream identity
        // every segment carries.
        run_step(MediaProcessor::get_gop_split_command(
                     encoder, unit, dir.filePath(QStringLiteral("still_gop_%03d.nut"))),
                 keep);
        // The loop's reports are the item's progress; its failure reasons go with them.
        run_step(with_stream_identity(
                     MediaProcessor::get_gop_loop_command(encoder, gop, image_duration, segment),
                     broadcast),
                 [&](const QString &line) {
                     // Each line goes to this step's diagnostics, for its failure message, and to
                     // the item's handler, for progress and the frame count.
                     keep(line);
                     on_line(line);
                 });
    }
    // The next still item makes its own.
    for (const QString &name :
         dir.entryList({QStringLiteral("still_unit.ts"), QStringLiteral("still_gop_*.nut")}))
        QFile::remove(dir.filePath(name));
    return repeatable;
}

QStringList SequenceWorker::still_unit_command(const QString &encoder, const QString &frame,
                                               const QString &unit) const
{
    // This is virtual, so a subclass can supply another unit command; the base only forwards to
    // MediaProcessor.
    return MediaProcessor::get_still_unit_command(encoder, frame, unit);
}

void SequenceWorker::_join(const QString &encoder, const QStringList &segments,
                           const QList<double> &lengths, const QString &target)
{
    emit log(QStringLiteral("\nUniendo todos los segmentos en el archivo final..."));
    const QString list_path = QDir(temp_dir_).filePath(QStringLiteral("concat.txt"));
    // The concat list is written into the temporary directory and goes with it when run removes
    // it.
    MediaProcessor::write_segment_list(list_path, segments, lengths);
    // The join's output is read to its end unseen, kept only for a failure's reason:
    // it shows no progress.
    EncoderDiagnostics diagnostics;
    // The join also gets the stream identity, so the final file's tables are the station's.
    if (run_child(with_stream_identity(MediaProcessor::get_join_command(encoder, list_path, target),
                                       broadcast),
                  [&diagnostics](const QString &line) { diagnostics.add(line); })
        != 0)
        throw EngineError(
            with_reason(QStringLiteral("FFmpeg falló al unir los segmentos."), diagnostics));
    emit progress(100);
}

}  // namespace vaskel
