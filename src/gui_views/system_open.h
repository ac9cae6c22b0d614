#pragma once

#include <QString>

#include <functional>

class QObject;

namespace vaskel {

// Receives the description of a failed opening; it names the file, so the user can
// still find it by hand.
using OpenFailure = std::function<void(const QString &error)>;

// Shows the folder that holds `file_path`: explorer with the file selected on
// Windows, `open` on macOS, `xdg-open` elsewhere.
//
// The opener runs as a child process without a command interpreter, and nothing
// waits for it. Its exit status is the only sign of a failure (no file manager, no
// player), so it is watched: when it cannot start, or ends with a status other than
// 0, `on_failure` is called later from the event loop, unless `context` is gone by
// then. An opener still running when the program ends is left running: it may be
// the player itself.
void show_in_folder(const QString &file_path, QObject *context, OpenFailure on_failure);

// Opens `file_path` with the application associated with its type; failures are
// reported as for show_in_folder.
void open_with_default_application(const QString &file_path, QObject *context,
                                   OpenFailure on_failure);

}  // namespace vaskel
