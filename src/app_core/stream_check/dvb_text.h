#pragma once

#include <QString>

#include <cstdint>

namespace vaskel {

// A DVB text field (service and provider names) as a string. A first byte below 0x20
// names the character table: 0x15 UTF-8, 0x11 two-byte big-endian Unicode, 0x01 to
// 0x0B and 0x10 parts of ISO 8859. Without one the default table applies, read here
// as Latin-1, which agrees with it on every printable ASCII character.
QString dvb_text(const std::uint8_t *bytes, int length);

}  // namespace vaskel
