// Qt's own texts (the standard buttons of message boxes, the file dialog, the context menus
// of text fields) in the user's language: Qt's catalogue qtbase_<code>.qm from the system's
// Qt translations (Debian: qt6-translations-l10n), beside the program's own catalogue.
#pragma once

#include <QString>
#include <memory>

class QTranslator;

class QtCatalogue
{
public:
    QtCatalogue();
    ~QtCatalogue();
    QtCatalogue(const QtCatalogue &) = delete;
    QtCatalogue &operator=(const QtCatalogue &) = delete;

    // Installs Qt's catalogue of the language (none for English or a language Qt has none
    // for); the windows Qt built hear of the change and retranslate themselves. True when
    // a catalogue is installed.
    bool setLanguage(const QString &code);

    // Where Qt's catalogues lie on this system.
    static QString folder();

private:
    std::unique_ptr<QTranslator> m_translator;
};
