// The language of the program's windows: the one Config.ini names (German when it names
// none) at start, another when the user chooses one, which is stored at once. It binds the
// program's catalogue and Qt's own, and translates the windows it is given: at start the
// main window and those built before it, on a switch those built so far, again. Windows
// built later translate themselves when they are.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ConfigStore;
class QtCatalogue;
class QWidget;

class LanguageChoice : public QObject
{
    Q_OBJECT

public:
    static constexpr char kDefault[] = "de";

    // windows: the main window first, then the others built so far.
    LanguageChoice(ConfigStore &config, const QString &programFolder,
                   std::function<QList<QWidget *>()> windows);
    ~LanguageChoice() override;

    // Lower-case code of the language shown.
    const QString &code() const { return m_code; }
    // The stored language, at start.
    void applyStored();
    // The user's choice: stored, bound, and the windows translated again.
    void choose(const QString &code);

Q_SIGNALS:
    // The windows have been translated again: texts that code composes are due again.
    void switched();

private:
    void bind(const QString &code);

    ConfigStore &m_config;
    QString m_programFolder;
    std::function<QList<QWidget *>()> m_windows;
    std::unique_ptr<QtCatalogue> m_qtCatalogue;
    QString m_code;
};
