/*
 * Keeps at most one Qt translator installed. setLanguage first removes the previous one, then
 * loads qtbase_<code> from Qt's translations path and installs it. The destructor removes
 * whichever one is still installed.
 */
#include "ui/qt_catalogue.h"

#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace
{
Q_LOGGING_CATEGORY(lcQtCatalogue, "tk.ui.language")
} // namespace

QtCatalogue::QtCatalogue() = default;

QtCatalogue::~QtCatalogue()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QString QtCatalogue::folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtCatalogue::setLanguage(const QString &code)
{
    // The old translator goes before any check, so asking for English or for a language that fails
    // to load leaves Qt's texts in English.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    // Qt's texts are English already; a code that is no plain name never reaches the disk.
    if (code == QLatin1String("en") || !tk::isPlainLanguageCode(code))
        return false;
    auto translator = std::make_unique<QTranslator>();
    // Loads the catalogue named qtbase_ followed by the code from folder(); for "de", that is
    // qtbase_de.
    if (!translator->load(QStringLiteral("qtbase_") + code, folder())) {
        qCWarning(lcQtCatalogue) << "no Qt catalogue for" << code << "in" << folder()
                                 << "(Debian: qt6-translations-l10n); Qt's own texts stay English";
        return false;
    }
    // Held in the member, so the translator lives as long as it is installed.
    m_translator = std::move(translator);
    QCoreApplication::installTranslator(m_translator.get());
    return true;
}
