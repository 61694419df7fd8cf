#include "ui/language_choice.h"

#include "app/config_store.h"
#include "app/language.h"
#include "ui/qt_catalogue.h"
#include "ui/window_translator.h"

#include <QWidget>

namespace
{
const QString kLanguageKey = QStringLiteral("Language");
} // namespace

LanguageChoice::LanguageChoice(ConfigStore &config, const QString &programFolder,
                               std::function<QList<QWidget *>()> windows)
    : m_config(config), m_programFolder(programFolder), m_windows(std::move(windows)),
      m_qtCatalogue(std::make_unique<QtCatalogue>())
{
}

LanguageChoice::~LanguageChoice() = default;

void LanguageChoice::bind(const QString &code)
{
    m_code = tk::bindLanguage(m_programFolder, code);
    m_qtCatalogue->setLanguage(m_code);
}

void LanguageChoice::applyStored()
{
    QString stored = m_config.readString(kLanguageKey, QString());
    bind(stored.isEmpty() ? QString::fromLatin1(kDefault) : stored);
    for (QWidget *window : m_windows())
        if (window)
            translateWindow(window);
}

void LanguageChoice::choose(const QString &code)
{
    m_config.writeString(kLanguageKey, code);
    bind(code);
    for (QWidget *window : m_windows())
        if (window)
            retranslateWindow(window);
    Q_EMIT switched();
}
