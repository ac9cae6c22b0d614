// Reads the output of a child that prints one line of `megabytes` MiB, then a short
// one, through the engine's encoder process, as a worker reads an encoder's output.
// Prints the number of lines and the length of the longest.
#include "app_core/encoder/encoder_program.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString megabytes = app.arguments().value(1, QStringLiteral("32"));
    vaskel::EncoderProcess child;
    child.start_merged({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("head -c %1M /dev/zero | tr '\\0' x; echo; echo end")
                            .arg(megabytes.toInt())});
    int lines = 0;
    int longest = 0;
    while (const std::optional<QString> line = child.read_line()) {
        ++lines;
        longest = qMax(longest, int(line->size()));
    }
    const int status = child.wait();
    std::printf("%d lines, longest %d characters, status %d\n", lines, longest, status);
    return status == 0 ? 0 : 1;
}
