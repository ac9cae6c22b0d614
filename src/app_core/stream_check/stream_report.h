#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vaskel {

enum class CheckVerdict { Pass, Fail, NotApplicable };

// One check of a transport stream: its stable name, what it measured and against what.
struct CheckResult {
    QString name;   // stable, ASCII: "sync", "pcr_interval", "hrd_buffer", ...
    QString group;  // Spanish heading: "Transporte", "Tiempos", "Tasa", "Perfil", ...
    QString title;  // Spanish: "Repetición del PCR"
    CheckVerdict verdict = CheckVerdict::NotApplicable;
    QString figure;               // the measured figure, Spanish: "máx. 20,5 ms"
    QString limit;                // Spanish: "≤ 40 ms"
    QString detail;               // where it failed, or why it could not be judged; may be empty
    std::optional<double> value;  // the figure as a number, in the unit it is written in

    bool failed() const { return verdict == CheckVerdict::Fail; }
};

// What the stream is, as read from the stream itself.
struct StreamFacts {
    std::int64_t file_size = 0;
    std::int64_t packets = 0;
    double duration = 0;             // seconds from the first to the last byte, by the PCR clock
    std::optional<double> mux_rate;  // bit/s
    // The identity the receivers list: from the SDT (names, transport stream and
    // original network ids) and the PAT (program number and PMT PID of the first
    // program). Zero or empty where the table is missing.
    QString service_name;
    QString service_provider;
    int program_number = 0;
    int pmt_pid = -1;
    int transport_stream_id = 0;
    int original_network_id = 0;

    int video_pid = -1;
    int video_streams = 0;
    QString video_codec;    // "H.264", or the stream type as "tipo 0x02"
    QString video_profile;  // "Main"
    QString video_level;    // "4.0"
    int width = 0;
    int height = 0;
    std::optional<double> frame_rate;
    QString chroma_format;  // "4:2:0"
    std::int64_t video_frames = 0;
    double video_duration = 0;  // seconds, first to last picture plus one frame

    int audio_pid = -1;
    int audio_streams = 0;
    QString audio_codec;  // "MPEG-1 Capa II"
    int sample_rate = 0;
    int channels = 0;
    int audio_bitrate_kbps = 0;
    std::int64_t audio_frames = 0;
    double audio_duration = 0;  // seconds, first frame to the end of the last
};

// The outcome of checking one file.
struct StreamReport {
    enum class FileError {
        None,
        Unreadable,          // it could not be opened or read
        Empty,               // no bytes
        NotTransportStream,  // no run of 188-byte packets at its start
        Truncated,           // packets, but fewer than two PCRs: nothing can be timed
    };

    QString path;
    FileError error = FileError::None;
    QString error_message;  // one complete Spanish sentence when error != None
    bool cancelled = false;
    std::vector<CheckResult> checks;
    StreamFacts facts;

    bool readable() const { return error == FileError::None && !cancelled; }
    bool conforms() const;
    const CheckResult *check(const QString &name) const;
    QStringList failed_checks() const;  // names
};

// The report for a reader, in Spanish: the stream's facts and every check by group.
QString report_text(const StreamReport &report);

// The report as JSON: file, result ("pass", "fail", "error", "cancelled"), error,
// facts and checks (name, group, title, verdict "pass"/"fail"/"not_applicable",
// figure, limit, detail, value).
QJsonObject report_json(const StreamReport &report);

// One line for a job's log: "Verificación del flujo: conforme (PCR máx. 20 ms, …)",
// or the failed checks with their figures.
QString report_summary(const StreamReport &report);

// A number with a Spanish decimal comma and no grouping: 10,00.
QString spanish_decimal(double value, int decimals);

}  // namespace vaskel
