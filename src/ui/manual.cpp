/*
 * Finds the manual page for a language and opens it in the desktop's browser. When the page is
 * absent or no program opens it, it reports this as a warning through the dialog service.
 */
#include "ui/manual.h"

#include "app/dialog_service.h"
#include "app/translate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

QString manualPath(const QString &programFolder, const QString &language)
{
    const QDir folder(programFolder);
    const QString own = folder.filePath(QStringLiteral("manual.%1.html").arg(language));
    // Only the language's own page is checked here; the English path comes back unchecked, which
    // is why openManual tests again. For example, "de" with no manual.de.html gives
    // manual.en.html.
    return QFile::exists(own) ? own : folder.filePath(QStringLiteral("manual.en.html"));
}

void openManual(const QString &programFolder, const QString &language, DialogService &dialogs)
{
    const QString manual = manualPath(programFolder, language);
    if (!QFile::exists(manual)) {
        dialogs.showMessage(MessageKind::Warning,
                            tk::tr("The manual %1 is missing. Please install the program again.")
                                .arg(QDir::toNativeSeparators(manual)),
                            mbOK);
        return;
    }
    // The file exists at this point, so a false result means no program could be started for it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        dialogs.showMessage(
            MessageKind::Warning,
            tk::tr("No program could be started to show the manual %1. Please open it in a web "
                   "browser.")
                .arg(QDir::toNativeSeparators(manual)),
            mbOK);
}
