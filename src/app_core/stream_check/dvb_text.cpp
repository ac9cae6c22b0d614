#include "app_core/stream_check/dvb_text.h"

#include <QTextCodec>

namespace vaskel {

namespace {

QString iso_8859(int part, const char *text, int length)
{
    if (QTextCodec *codec = QTextCodec::codecForName("ISO-8859-" + QByteArray::number(part)))
        return codec->toUnicode(text, length);
    return QString::fromLatin1(text, length);
}

}  // namespace

QString dvb_text(const std::uint8_t *bytes, int length)
{
    if (length <= 0)
        return QString();
    const auto *text = reinterpret_cast<const char *>(bytes);
    const int first = bytes[0];
    if (first >= 0x20)
        return QString::fromLatin1(text, length);
    if (first >= 0x01 && first <= 0x0B)  // ISO 8859-5 to 8859-15
        return iso_8859(first + 4, text + 1, length - 1);
    if (first == 0x10 && length >= 3)  // ISO 8859, part in the next two bytes
        return iso_8859((bytes[1] << 8) | bytes[2], text + 3, length - 3);
    if (first == 0x11) {
        QString result;
        for (int i = 1; i + 1 < length; i += 2)
            result += QChar(char16_t((bytes[i] << 8) | bytes[i + 1]));
        return result;
    }
    if (first == 0x15)
        return QString::fromUtf8(text + 1, length - 1);
    // A table this reader does not know: its bytes as they are, without the selector.
    return QString::fromLatin1(text + 1, length - 1);
}

}  // namespace vaskel
