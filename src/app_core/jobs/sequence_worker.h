#pragma once

#include "app_core/jobs/job_worker.h"
#include "app_core/jobs/output_file.h"
#include "app_core/settings/broadcast_settings.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace vaskel {

// Turns an ordered list of videos and still images into one transport stream in
// its own thread: one segment per item, then a join by stream copy. Reports a
// percentage on `progress`, its own log texts on `log` and exactly one
// `finished(success, message)` per run. The output and every item are checked before
// the first child starts; the result is written beside the output and takes its
// name only when the job succeeds (see OutputFile). Its temporary directory is
// removed after `finished`, whatever the outcome.
class SequenceWorker : public JobWorker {
    Q_OBJECT
public:
    // `existing_output` says whether a file at the output's name when the job ends
    // may be replaced: only when the user agreed to (--force, or "Sí" in the window).
    // `broadcast`: the station's identity in every stream written, and the loudness
    // norm each video's sound is brought to.
    SequenceWorker(const QStringList &input_items, const QString &output_file,
                   int image_duration = 5, ExistingOutput existing_output = ExistingOutput::Keep,
                   const BroadcastSettings &broadcast = BroadcastSettings(),
                   QObject *parent = nullptr);
    ~SequenceWorker() override;

    const QStringList input_items;
    const QString output_file;
    const int image_duration;
    const ExistingOutput existing_output;
    const BroadcastSettings broadcast;

signals:
    void progress(int value);
    void log(const QString &text);

protected:
    void run() override;
    Outcome run_job() override;

    // The command that encodes the unit of a repeated still: the frame as two groups of
    // pictures (see MediaProcessor::get_still_unit_command).
    virtual QStringList still_unit_command(const QString &encoder, const QString &frame,
                                           const QString &unit) const;

private:
    using LineHandler = std::function<void(const QString &line)>;

    // Image items shown this many whole seconds or longer are made by repeating one
    // encoded group of pictures; below, the unit's two groups would save little.
    static constexpr int kMinRepeatedStillSeconds = 4;

    // Encodes one item (`validated`: its absolute path) into `segment`, reporting its
    // share of the percentage. `encoder` receives the encoder program located for it.
    // Returns the segment's picture length in seconds, from the encoder's last frame
    // count, or no value when the encoder reported none.
    std::optional<double> _encode_item(int i, const QString &item, const QString &validated,
                                       const QString &segment, QString &encoder);
    // Makes a still item's segment by repeating the first group of pictures of an
    // encoded unit of the frame, `on_line` hearing the repetition's output. Returns
    // false, having written no segment, when that group cannot be repeated with the
    // buffer model intact. Throws EngineError as the full encode does.
    bool _encode_repeated_still(const QString &item, const QString &encoder, const QString &frame,
                                const QString &segment, const LineHandler &on_line);
    // Joins the segments into `target`, the name given to the encoder. `lengths`: the
    // segments' picture lengths; without one for every segment the list carries no
    // durations.
    void _join(const QString &encoder, const QStringList &segments, const QList<double> &lengths,
               const QString &target);

    QString temp_dir_;  // the run's temporary directory, once it exists
};

}  // namespace vaskel
