// Standardises the given pictures into frames in one call, as the carousel page
// does, and prints the seconds per picture. Peak memory is taken by the caller
// (/usr/bin/time), so nothing here allocates beyond what the engine does.

#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: standardize_bench OUTPUT_DIR PICTURE...\n");
        return 2;
    }
    const QString out_dir = args.takeFirst();
    QElapsedTimer timer;
    timer.start();
    try {
        const QStringList frames =
            vaskel::MediaProcessor::prepare_images_for_carousel(args, out_dir);
        if (frames.size() != args.size()) {
            std::fprintf(stderr, "only %d of %d pictures standardised\n", int(frames.size()),
                         int(args.size()));
            return 1;
        }
    } catch (const vaskel::EngineError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("%.4f\n", timer.nsecsElapsed() / 1e9 / args.size());
    return 0;
}
