// Icons drawn from SVG files that read their file when first drawn. Qt's own SVG icon
// engine reads and parses the file once when the icon is made, only to check it, and again
// when it is drawn; most of the program's icons sit on pages and windows that are not
// shown at start, so they would be parsed for nothing while the program starts. The sizes
// the main window shows at start are drawn from rasters made at build time (prepared_svg.h).
#pragma once

#include <QIcon>
#include <QString>

QIcon svgIcon(const QString &path);
