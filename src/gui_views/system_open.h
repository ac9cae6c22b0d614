#pragma once

#include <QString>

namespace vaskel {

// Starts `program` with `argument` as its one argument, without waiting and without
// a command interpreter. Returns an empty text on success, otherwise the system's
// description of the failure.
QString start_detached(const QString &program, const QString &argument);

// Shows the folder that holds `file_path`: explorer with the file selected on
// Windows, `open` on macOS, `xdg-open` elsewhere. Returns the error text or empty.
QString show_in_folder(const QString &file_path);

// Opens `file_path` with the application associated with its type. Returns the
// error text or empty.
QString open_with_default_application(const QString &file_path);

}  // namespace vaskel
