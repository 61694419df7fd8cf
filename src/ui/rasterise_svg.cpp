// Draws SVG icons into rasters at build time as Qt's SVG icon engine draws them at run
// time, so that the main window's first frame neither parses SVG nor loads the fonts of
// the text inside its icons (ui/svg_raster.h, ui/svg_icon.h).
//
//   rasterise_svg SOURCE_DIR OUT_DIR FILE:WIDTHxHEIGHT ...
//
// FILE is relative to SOURCE_DIR; its raster goes to OUT_DIR/WIDTHxHEIGHT/FILE with ".svg"
// replaced by ".rgba" (one folder per size keeps the rasters shown together side by side
// in the program file): the premultiplied pixels, row by row, four bytes each in the order
// red, green, blue, alpha (the same on any machine). Read as they are, they need neither an
// image decoder nor its plugins. Exits with 1, naming the item, when a file cannot be drawn
// or written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <cstdio>

namespace
{

bool rasterise(const QString &item, const QDir &sources, const QDir &out)
{
    static const QRegularExpression form(QStringLiteral("^(.+\\.svg):(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch parts = form.match(item);
    if (!parts.hasMatch())
        return false;
    const QString file = parts.captured(1);
    const QSize size(parts.captured(2).toInt(), parts.captured(3).toInt());
    const QImage pixels = QIcon(sources.filePath(file))
                              .pixmap(size, 1.0, QIcon::Normal, QIcon::Off)
                              .toImage()
                              .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.size() != size)
        return false;
    const QString path = out.filePath(
        QStringLiteral("%1x%2/%3.rgba").arg(size.width()).arg(size.height()).arg(file.chopped(4)));
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile raster(path);
    if (!raster.open(QIODevice::WriteOnly))
        return false;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *row = reinterpret_cast<const char *>(pixels.constScanLine(y));
        if (raster.write(row, qint64(pixels.width()) * 4) != qint64(pixels.width()) * 4)
            return false;
    }
    return raster.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // No display is needed, and no scaling from the environment may change the pixels.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_SCALE_FACTOR");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: rasterise_svg SOURCE_DIR OUT_DIR FILE:WIDTHxHEIGHT ...\n", stderr);
        return 2;
    }
    const QDir sources(arguments.at(1));
    const QDir out(arguments.at(2));
    for (const QString &item : arguments.mid(3)) {
        if (!rasterise(item, sources, out)) {
            std::fprintf(stderr, "rasterise_svg: cannot draw %s\n", qPrintable(item));
            return 1;
        }
    }
    return 0;
}
