// SVG files prepared at build time by prepare_svg.cpp for the sizes the main window shows
// them at start (listed in src/ui/CMakeLists.txt), so that its first frame parses no SVG:
//   rasters     of the ribbon's icons, as Qt's SVG icon engine draws them (svg_icon.h);
//   recordings  of the device pictures: the painter's commands that draw the SVG over a
//               rectangle of that size, replayed at any pixel ratio (svg_picture.h).
// A picture or icon asked for at another size is drawn from its SVG file as before.
#pragma once

#include <QImage>
#include <QPicture>
#include <QSize>
#include <QString>

// The raster of the SVG resource svgPath (for example ":/icons/info.svg") at exactly
// pixels, premultiplied ARGB32 as Qt draws into; a null image when none was prepared.
QImage preparedRaster(const QString &svgPath, const QSize &pixels);

// The recording of svgPath drawn over QRect(QPoint(0, 0), size); a null picture when none
// was prepared.
QPicture preparedRecording(const QString &svgPath, const QSize &size);
