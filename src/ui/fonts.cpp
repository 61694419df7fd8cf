#include "ui/fonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPointer>

namespace
{

// Lives as long as the application, like the font engines its fonts hold.
class FontCache : public QObject
{
public:
    using QObject::QObject;
    QHash<QString, QFont> fonts;
};

FontCache &cache()
{
    static QPointer<FontCache> instance;
    if (!instance)
        instance = new FontCache(QCoreApplication::instance());
    return *instance;
}

QString installedFace(const QString &family)
{
    if (QFontDatabase::hasFamily(family))
        return family;
    for (const QString &substitute : QFont::substitutes(family))
        if (QFontDatabase::hasFamily(substitute))
            return substitute;
    return family;
}

QFont shared(const QString &family, int size, bool pixels, bool bold)
{
    const QString face = installedFace(family);
    const QString key = QStringLiteral("%1/%2%3/%4")
                            .arg(face)
                            .arg(size)
                            .arg(pixels ? QLatin1String("px") : QLatin1String("pt"))
                            .arg(bold ? 1 : 0);
    QHash<QString, QFont> &fonts = cache().fonts;
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        QFont font(face);
        if (pixels)
            font.setPixelSize(size);
        else
            font.setPointSize(size);
        font.setBold(bold);
        it = fonts.insert(key, font);
    }
    return *it;
}

} // namespace

QFont uiFont(const QString &family, int points, bool bold)
{
    return shared(family, points, false, bold);
}

QFont uiFontPixels(const QString &family, int pixels, bool bold)
{
    return shared(family, pixels, true, bold);
}
