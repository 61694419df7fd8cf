/*
 * Maps an SVG resource path and a pixel size to a raster resource, checks that it holds exactly
 * width × height RGBA pixels, and returns a converted copy; each failed step returns a null image.
 */
#include "ui/svg_raster.h"

#include <QResource>

namespace
{

// ":/icons/info.svg" at 20 x 20 is ":/rasters/20x20/icons/info.rgba".
QString rasterPath(const QString &svgPath, const QSize &pixels)
{
    const QLatin1String resources(":/");
    const QLatin1String svg(".svg");
    // Only paths that start with ":/" and end with ".svg" map to a raster; any other path gives an
    // empty path.
    if (!svgPath.startsWith(resources) || !svgPath.endsWith(svg))
        return {};
    const QStringView name = QStringView(svgPath).sliced(resources.size()).chopped(svg.size());
    return QStringLiteral(":/rasters/%1x%2/%3.rgba")
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(name);
}

} // namespace

QImage svgRaster(const QString &svgPath, const QSize &pixels)
{
    if (pixels.isEmpty())
        return {};
    const QResource raster(rasterPath(svgPath, pixels));
    if (!raster.isValid())
        return {};
    const QByteArray bytes = raster.uncompressedData();
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    // For 20 × 20 pixels the data must be 80 × 20 = 1600 bytes.
    if (bytes.size() != rowBytes * pixels.height())
        return {};
    const QImage stored(reinterpret_cast<const uchar *>(bytes.constData()), pixels.width(),
                        pixels.height(), rowBytes, QImage::Format_RGBA8888_Premultiplied);
    // A copy in the format Qt draws into: the stored bytes go with this function.
    return stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
