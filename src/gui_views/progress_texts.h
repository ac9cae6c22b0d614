#pragma once

#include <QString>

#include <optional>

// Texts the job pages make from a job's numbers: clock times, sizes, the time under
// the ring, the programme's total length and the line that names a job's output.
namespace vaskel {

// "0:05", "12:30", "1:02:05": minutes and seconds, with hours in front from an hour on.
QString clock_text(qint64 seconds);

// "37,5 MB" (decimal units, Spanish decimal comma); kB below a megabyte, GB from a
// gigabyte on.
QString size_text(qint64 bytes);

// Under the ring: "Transcurrido: 0:12", and once an estimate means something (a few
// percent done after a few seconds) a second line "Restante: ~0:40", extrapolated
// from the time taken so far.
QString job_time_text(qint64 elapsed_ms, int percent);

// The length of the converter's programme: the seconds known so far, and how many
// entries still wait for their probe or have no duration.
struct ProgrammeLength {
    qint64 seconds = 0;
    int pending = 0;
    int unknown = 0;
};

// "Duración total: 1:05", with " (calculando...)" while probes are outstanding, or
// " (+ 2 sin duración conocida)" when some videos have none.
QString programme_length_text(const ProgrammeLength &length);

// "Archivo: /ruta/Video01.ts (37,5 MB, 0:30)"; without a length "(37,5 MB)".
QString output_summary(const QString &path, qint64 bytes, std::optional<qint64> seconds);

}  // namespace vaskel
