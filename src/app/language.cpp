#include "app/language.h"

#include "app/app_log.h"
#include "app/mo_catalogue.h"

#include <QDir>
#include <QRegularExpression>

namespace tk
{

QString normalizedLanguageCode(const QString &code)
{
    const QString normalized = code.trimmed().toLower();
    return normalized.isEmpty() ? QStringLiteral("de") : normalized;
}

QString bindLanguage(const QString &programFolder, const QString &code)
{
    QString language = normalizedLanguageCode(code);
    static const QRegularExpression plainName(QStringLiteral("^[a-z0-9_-]+$"));
    std::shared_ptr<const MoCatalogue> catalogue;
    if (plainName.match(language).hasMatch()) {
        const QString path = QDir(programFolder).filePath(language + ".locale");
        catalogue = MoCatalogue::load(path);
        qCInfo(lcApp) << "language" << language << (catalogue ? "from" : "in English, no") << path;
    } else {
        qCWarning(lcApp) << "language code ignored:" << language;
    }
    setCatalogue(catalogue);
    return language;
}

} // namespace tk
