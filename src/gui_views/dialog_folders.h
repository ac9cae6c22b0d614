#pragma once

#include <QString>

// The folders the file dialogs open in, remembered across runs in the user's
// settings: each kind of choice (media, images, audio, output) keeps its own.
namespace vaskel::dialog_folders {

inline const QString kMedia = QStringLiteral("carpetas/medios");
inline const QString kImages = QStringLiteral("carpetas/imagenes");
inline const QString kAudio = QStringLiteral("carpetas/audio");
inline const QString kOutput = QStringLiteral("carpetas/salida");

// The folder last used for `kind`; empty when there is none or it is gone.
QString last_folder(const QString &kind);

// Remembers the folder that holds `chosen_file` for `kind`.
void remember(const QString &kind, const QString &chosen_file);

}  // namespace vaskel::dialog_folders
