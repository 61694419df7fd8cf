// Rasters of the program's SVG files, drawn at build time by rasterise_svg.cpp at
// the sizes the main window shows them at start (listed in src/ui/CMakeLists.txt). An icon
// or picture asked for at one of those sizes in pixels is taken from its raster; at any
// other size it is drawn from its SVG file as before. The first frame then parses no SVG
// and loads no font for the text inside an icon.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The raster of the SVG resource svgPath (for example ":/icons/info.svg") drawn at exactly
// pixels, premultiplied ARGB32 as Qt draws into; a null image when none was drawn.
QImage svgRaster(const QString &svgPath, const QSize &pixels);
