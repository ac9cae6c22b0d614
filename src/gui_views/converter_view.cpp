#include "gui_views/converter_view.h"

namespace vaskel {

ConverterView::ConverterView(QWidget *parent) : QWidget(parent) {}

void ConverterView::reset_ui() {}

}  // namespace vaskel
