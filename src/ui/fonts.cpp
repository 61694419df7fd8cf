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
    // The installed face each asked family resolves to; asking the font database each
    // time costs more than every other step of building a font.
    QHash<QString, QString> faces;
};

FontCache &cache()
{
    static QPointer<FontCache> instance;
    if (!instance)
        instance = new FontCache(QCoreApplication::instance());
    return *instance;
}

QString lookUpInstalledFace(const QString &family)
{
    if (QFontDatabase::hasFamily(family))
        return family;
    for (const QString &substitute : QFont::substitutes(family))
        if (QFontDatabase::hasFamily(substitute))
            return substitute;
    return family;
}

QString installedFace(const QString &family)
{
    QHash<QString, QString> &faces = cache().faces;
    auto it = faces.find(family);
    if (it == faces.end())
        it = faces.insert(family, lookUpInstalledFace(family));
    return *it;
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
