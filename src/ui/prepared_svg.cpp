/*
 * Looks up what the build prepared for an SVG resource at a given size, under
 * :/prepared/WIDTHxHEIGHT/, and turns it into a QImage or a QPicture. Both functions return a null
 * value when the path is not a ":/...svg" resource, the size is empty, or no such resource exists.
 */
#include "ui/prepared_svg.h"

#include <QResource>

namespace
{

// ":/icons/info.svg" at 20 x 20 with suffix "rgba" is ":/prepared/20x20/icons/info.rgba".
QString preparedPath(const QString &svgPath, const QSize &size, QLatin1String suffix)
{
    const QLatin1String resources(":/");
    const QLatin1String svg(".svg");
    // An empty size or a path outside the resources gives an empty path, which names no resource.
    if (size.isEmpty() || !svgPath.startsWith(resources) || !svgPath.endsWith(svg))
        return {};
    const QStringView name = QStringView(svgPath).sliced(resources.size()).chopped(svg.size());
    return QStringLiteral(":/prepared/%1x%2/%3.%4")
        .arg(size.width())
        .arg(size.height())
        .arg(name, suffix);
}

} // namespace

QImage preparedRaster(const QString &svgPath, const QSize &pixels)
{
    const QResource raster(preparedPath(svgPath, pixels, QLatin1String("rgba")));
    if (!raster.isValid())
        return {};
    const QByteArray bytes = raster.uncompressedData();
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    // Rejects a resource whose length does not fit the size asked for. For example, 20 x 20 needs
    // 20 * 4 * 20 = 1600 bytes.
    if (bytes.size() != rowBytes * pixels.height())
        return {};
    // The rows are read without padding: bytesPerLine is exactly width * 4, as the build tool
    // writes them.
    const QImage stored(reinterpret_cast<const uchar *>(bytes.constData()), pixels.width(),
                        pixels.height(), rowBytes, QImage::Format_RGBA8888_Premultiplied);
    // A copy in the format Qt draws into: the stored bytes go with this function.
    return stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPicture preparedRecording(const QString &svgPath, const QSize &size)
{
    const QResource recording(preparedPath(svgPath, size, QLatin1String("picture")));
    QPicture picture;
    if (recording.isValid()) {
        const QByteArray bytes = recording.uncompressedData();
        // Without a valid resource, the picture is returned empty.
        picture.setData(bytes.constData(), uint(bytes.size()));
    }
    return picture;
}
