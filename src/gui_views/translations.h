#pragma once

class QCoreApplication;

namespace vaskel {

// Loads Qt's own Spanish translation so standard buttons and dialogs read "Sí"/"No".
// A missing translation file leaves Qt's English texts; nothing is reported.
void install_spanish_translation(QCoreApplication &app);

}  // namespace vaskel
