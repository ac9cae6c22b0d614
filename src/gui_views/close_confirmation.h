#pragma once

#include <functional>

class QWidget;

namespace vaskel {

// Asks whether the window may close although a job is running; true means close
// (the job is cancelled and its files removed).
using CloseConfirmation = std::function<bool(QWidget *window)>;

// The confirmation the window uses. It starts as ask_close_during_job(); tests put
// their own answer here.
CloseConfirmation &close_confirmation();

// A question box parented to the window with the buttons "Sí" and "No"; "No" is the
// default and the answer when the box is closed.
bool ask_close_during_job(QWidget *window);

}  // namespace vaskel
