#pragma once

namespace vaskel {

// Gives the process its application identity on Windows (taskbar grouping and icon).
// Failures are ignored; elsewhere it does nothing.
void set_windows_app_identity();

}  // namespace vaskel
