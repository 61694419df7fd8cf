/*
 * Turns a language setting into a code and installs its catalogue. The code is normalised and
 * checked to be a plain file name, and only then is its .locale file loaded from the program
 * folder. setCatalogue receives the loaded catalogue, or null when the check or the load fails.
 */
#include "app/language.h"

#include "app/app_log.h"
#include "app/mo_catalogue.h"

#include <QDir>
#include <algorithm>

namespace tk
{

QString normalizedLanguageCode(const QString &code)
{
    const QString normalized = code.trimmed().toLower();
    // Example: " HE " becomes "he", and "  " becomes "de".
    return normalized.isEmpty() ? QStringLiteral("de") : normalized;
}

bool isPlainLanguageCode(const QString &code)
{
    // A plain loop: a regular expression would cost the start its compilation.
    return !code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    });
}

QString bindLanguage(const QString &programFolder, const QString &code)
{
    QString language = normalizedLanguageCode(code);
    std::shared_ptr<const MoCatalogue> catalogue;
    // A code such as "../x" fails this check, so it is never joined to programFolder and cannot
    // name a file outside it.
    if (isPlainLanguageCode(language)) {
        const QString path = QDir(programFolder).filePath(language + ".locale");
        catalogue = MoCatalogue::load(path);
        qCInfo(lcApp) << "language" << language << (catalogue ? "from" : "in English, no") << path;
    } else {
        qCWarning(lcApp) << "language code ignored:" << language;
    }
    // A null catalogue from either failure path leaves tk::tr() with the English texts.
    setCatalogue(catalogue);
    return language;
}

} // namespace tk
