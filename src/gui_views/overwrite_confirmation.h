#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vaskel {

// Asks whether the existing file at `output_path` may be replaced; true means
// replace. `page` is the page that asks.
using OverwriteConfirmation = std::function<bool(QWidget *page, const QString &output_path)>;

// The confirmation the pages use. It starts as ask_overwrite(); tests put their own
// answer here.
OverwriteConfirmation &overwrite_confirmation();

// "El archivo '{name}' ya existe.\n¿Desea reemplazarlo?" with the last component of
// the path as name.
QString overwrite_question(const QString &output_path);

// The question box: MessageBoxW with Yes/No, a warning icon and No as default on
// Windows; elsewhere a Qt question box parented to the page with No as default.
bool ask_overwrite(QWidget *page, const QString &output_path);

}  // namespace vaskel
