#pragma once

#include <QString>
#include <QStringList>

namespace vaskel {

// The concat list: the text file through which the encoder reads a series of files
// as one input. One directive per line, UTF-8, native line ends.

// "file '{path}'" with backslashes written as "/" and each single quote written as
// '\'' (close the quoted run, an escaped quote, reopen), so the encoder reads back
// exactly `path`. Throws EngineError for a path holding a line break, which no list
// line can carry.
QString concat_file_line(const QString &path);

// "duration {seconds}", the number in its shortest plain form (5 -> "5").
QString concat_duration_line(double seconds);

// Writes `lines`, each ended by a line break, replacing any file at `list_path`.
// Throws EngineError when the file cannot be written.
void write_concat_list(const QString &list_path, const QStringList &lines);

}  // namespace vaskel
