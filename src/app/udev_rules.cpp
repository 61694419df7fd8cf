#include "app/udev_rules.h"

#include "app/translate.h"

#include <QCoreApplication>
#include <QFileInfo>

QString udevRulesInstallCommand()
{
    // The copy beside the program (build tree) or under its prefix (an installation whose
    // prefix udev does not read), else the one in the source tree.
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString file = QString::fromLatin1(kUdevRulesFile);
    QString rules = QStringLiteral("packaging/") + file;
    for (const QString &candidate :
         {programFolder + QLatin1Char('/') + file,
          programFolder + QStringLiteral("/../lib/udev/rules.d/") + file}) {
        if (QFileInfo::exists(candidate)) {
            rules = QFileInfo(candidate).canonicalFilePath();
            break;
        }
    }
    return QStringLiteral("sudo install -m 644 \"") + rules +
           QStringLiteral("\" /etc/udev/rules.d/ && sudo udevadm control --reload");
}

QString udevRulesInstructions()
{
    return tk::tr("Install the program's udev rules with %1, then unplug the device and plug it "
                  "in again.")
        .arg(udevRulesInstallCommand());
}
