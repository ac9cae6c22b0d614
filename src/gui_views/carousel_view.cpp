#include "gui_views/carousel_view.h"

namespace vaskel {

CarouselView::CarouselView(QWidget *parent) : QWidget(parent) {}

void CarouselView::reset_ui() {}

}  // namespace vaskel
