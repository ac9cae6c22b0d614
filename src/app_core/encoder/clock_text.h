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

}  // namespace vaskel
