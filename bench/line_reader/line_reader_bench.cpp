// Reads the output of a child that prints one line of `megabytes` MiB, then a short
// one, through the engine's encoder process, as a worker reads an encoder's output.
// Prints the number of lines, the length of the longest, and this process's own CPU
// time and peak resident size (the child's are not counted).
#include "app_core/encoder/encoder_program.h"

#include <QCoreApplication>

#include <cstdio>
#include <sys/resource.h>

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
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double cpu = self.ru_utime.tv_sec + self.ru_utime.tv_usec / 1e6 + self.ru_stime.tv_sec
                       + self.ru_stime.tv_usec / 1e6;
    std::printf("%-10s %-12.2f %-12.1f %d lines, longest %d characters, status %d\n",
                qPrintable(megabytes + QStringLiteral(" MiB")), cpu, self.ru_maxrss / 1024.0, lines,
                longest, status);
    return status == 0 ? 0 : 1;
}
