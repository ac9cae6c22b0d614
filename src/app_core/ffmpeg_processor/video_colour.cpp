#include "app_core/ffmpeg_processor/video_colour.h"

#include <QRegularExpression>
#include <QStringList>

namespace vaskel {

namespace {

// The encoder writes "unknown" (or "reserved") for a property that is not given.
QString given(const QString &name)
{
    return name == QLatin1String("unknown") || name == QLatin1String("reserved") ? QString() : name;
}

bool is_field_order(const QString &token)
{
    return token == QLatin1String("progressive") || token.startsWith(QLatin1String("top "))
           || token.startsWith(QLatin1String("bottom "));
}

// The parenthesised details after the pixel format: range, the colour names (one
// name when matrix, primaries and transfer agree, else all three split by "/"), field
// order and bits per component, in this order, each part optional.
void read_details(const QString &details, VideoColour &colour)
{
    for (const QString &token : details.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        if (token == QLatin1String("tv") || token == QLatin1String("pc")) {
            colour.range = token;
        } else if (token.count(QLatin1Char('/')) == 2) {
            const QStringList names = token.split(QLatin1Char('/'));
            colour.matrix = given(names[0]);
            colour.primaries = given(names[1]);
            colour.transfer = given(names[2]);
        } else if (!is_field_order(token) && !token.endsWith(QLatin1String(" bpc"))) {
            colour.matrix = colour.primaries = colour.transfer = given(token);
        }
    }
}

}  // namespace

bool VideoColour::rgb() const
{
    return pixel_format.contains(QLatin1String("rgb"))
           || pixel_format.contains(QLatin1String("bgr"))
           || pixel_format.startsWith(QLatin1String("gbr")) || pixel_format == QLatin1String("pal8")
           || matrix == QLatin1String("gbr");
}

bool VideoColour::full_range() const
{
    return range == QLatin1String("pc") || pixel_format.startsWith(QLatin1String("yuvj"));
}

QString VideoColour::effective_matrix() const
{
    if (!matrix.isEmpty())
        return matrix;
    return standard_definition() ? QStringLiteral("smpte170m") : QStringLiteral("bt709");
}

ColourPath VideoColour::path() const
{
    if (transfer == QLatin1String("smpte2084") || transfer == QLatin1String("arib-std-b67"))
        return ColourPath::tone_map;
    if (primaries == QLatin1String("bt2020") || matrix.startsWith(QLatin1String("bt2020")))
        return ColourPath::wide_gamut;
    if (rgb())
        return ColourPath::matrix;
    // The matrices that the scaler converts; others (YCgCo and the like) stay as they are.
    static const QStringList convertible{QStringLiteral("bt470bg"), QStringLiteral("smpte170m"),
                                         QStringLiteral("smpte240m"), QStringLiteral("fcc")};
    return convertible.contains(effective_matrix()) ? ColourPath::matrix : ColourPath::as_is;
}

std::optional<VideoColour> video_colour_from_diagnostics(const QString &diagnostics)
{
    // "Stream #0:0[0x1](und): Video: hevc (Main 10) (hev1 / 0x31766568),
    //  yuv420p10le(tv, bt2020nc/bt2020/smpte2084, progressive), 640x360 [SAR 1:1 ...".
    // The codec part may hold parenthesised groups, the details one nested group
    // ("top coded first (swapped)").
    static const QRegularExpression stream_line(QStringLiteral(
        "Stream #[0-9]+:[0-9]+[^\\n]*?: Video: (?:[^,(\\n]|\\([^)\\n]*\\))*, ([0-9a-z_]+)"
        "(?:\\(((?:[^()\\n]|\\([^()\\n]*\\))*)\\))?(?:, ([0-9]+)x([0-9]+))?"));
    const QRegularExpressionMatch match = stream_line.match(diagnostics);
    if (!match.hasMatch())
        return std::nullopt;
    VideoColour colour;
    colour.pixel_format = match.captured(1);
    read_details(match.captured(2), colour);
    colour.width = match.captured(3).toInt();
    colour.height = match.captured(4).toInt();
    return colour;
}

}  // namespace vaskel
