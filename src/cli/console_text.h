#pragma once

#include <QString>

#include <cstdio>

namespace vaskel::cli {

// Writes a text as UTF-8 and flushes, so that it is out before the tool goes on.
inline void write_to(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace vaskel::cli
