#pragma once

#include <QString>

#include <optional>

namespace vaskel {

// Turns a clock text "HH:MM:SS.fff" into seconds, fraction kept. Any text that is
// not three numeric pieces separated by ':' gives 0.
double parse_time(const QString &time_str);

// The clock text after the first "Duration: " / "time=" marker in `text`, in
// seconds, or no value when the marker is not followed by a clock text
// (two digits, ':', two digits, ':', two digits, '.', one or more digits).
std::optional<double> find_duration_marker(const QString &text);
std::optional<double> find_time_marker(const QString &text);

// The number after the first "frame=" marker in `text` (the encoder's count of video
// frames written so far; its last report gives the output's frame count), or no value.
std::optional<qint64> find_frame_marker(const QString &text);

// Seconds as the encoder reads them in a time argument or a list: plain decimal, at
// most six decimals (the encoder reads no finer than microseconds), no exponent, no
// trailing zeros (5 -> "5", 2.5333333 -> "2.533333").
QString seconds_text(double seconds);

}  // namespace vaskel
