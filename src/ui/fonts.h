// The fonts of the windows. Each face, size and weight is one QFont, made on first use and
// shared by every control that shows it (copies share it), so that each is looked up and
// loaded once. A face that is not installed is replaced by its installed substitute
// (installFontSubstitutes) before the lookup: faces that stand for the same installed face
// share its font instead of loading it once each.
#pragma once

#include <QFont>

QFont uiFont(const QString &family, int points, bool bold = false);
QFont uiFontPixels(const QString &family, int pixels, bool bold = false);
