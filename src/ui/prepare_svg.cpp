// Prepares SVG files at build time so that the main window's first frame parses no SVG and
// loads no font for the text inside its icons (ui/prepared_svg.h):
//
//   prepare_svg SOURCE_DIR OUT_DIR KIND:FILE:WIDTHxHEIGHT ...
//
// KIND icon: the raster Qt's SVG icon engine draws at that size, written to
// OUT_DIR/WIDTHxHEIGHT/FILE with ".svg" replaced by ".rgba": the premultiplied pixels, row
// by row, four bytes each in the order red, green, blue, alpha (the same on any machine).
// Read as they are, they need neither an image decoder nor its plugins.
// KIND picture: the recording of the painter's commands that draw the SVG antialiased over
// a rectangle of that size, as ui/svg_picture.cpp does, written with ".picture".
// One folder per size keeps what is shown together side by side in the program file.
// Exits with 1, naming the item, when a file cannot be drawn or written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cstdio>

namespace
{

QByteArray raster(const QString &file, const QSize &size)
{
    const QImage pixels = QIcon(file)
                              .pixmap(size, 1.0, QIcon::Normal, QIcon::Off)
                              .toImage()
                              .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.size() != size)
        return {};
    QByteArray bytes;
    for (int y = 0; y < pixels.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(pixels.constScanLine(y)),
                     qsizetype(size.width()) * 4);
    return bytes;
}

QByteArray recording(const QString &file, const QSize &size)
{
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    QPicture picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return QByteArray(picture.data(), picture.size());
}

bool prepare(const QString &item, const QDir &sources, const QDir &out)
{
    static const QRegularExpression form(
        QStringLiteral("^(icon|picture):(.+)\\.svg:(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch parts = form.match(item);
    if (!parts.hasMatch())
        return false;
    const bool icon = parts.captured(1) == QLatin1String("icon");
    const QString name = parts.captured(2);
    const QSize size(parts.captured(3).toInt(), parts.captured(4).toInt());
    const QString source = sources.filePath(name + QStringLiteral(".svg"));
    const QByteArray bytes = icon ? raster(source, size) : recording(source, size);
    const QString path =
        out.filePath(QStringLiteral("%1x%2/%3.%4")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(name, icon ? QStringLiteral("rgba") : QStringLiteral("picture")));
    if (bytes.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile prepared(path);
    return prepared.open(QIODevice::WriteOnly) && prepared.write(bytes) == bytes.size() &&
           prepared.flush();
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
        std::fputs("usage: prepare_svg SOURCE_DIR OUT_DIR KIND:FILE:WIDTHxHEIGHT ...\n", stderr);
        return 2;
    }
    const QDir sources(arguments.at(1));
    const QDir out(arguments.at(2));
    for (const QString &item : arguments.mid(3)) {
        if (!prepare(item, sources, out)) {
            std::fprintf(stderr, "prepare_svg: cannot prepare %s\n", qPrintable(item));
            return 1;
        }
    }
    return 0;
}
