#include "firmware/bootloader_access.h"

#include "app/translate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <unistd.h>

QStringList BootloaderAccess::rulesFolders()
{
    const QString overridden = qEnvironmentVariable("TKMOBIL_UDEV_RULES_DIRS");
    if (!overridden.isEmpty())
        return overridden.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return {QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
            QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
}

bool BootloaderAccess::reachable()
{
    return reachable(::geteuid() == 0, rulesFolders());
}

bool BootloaderAccess::reachable(bool asRoot, const QStringList &folders)
{
    if (asRoot)
        return true;
    for (const QString &folder : folders) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kRulesFile)))
            return true;
    }
    return false;
}

QString BootloaderAccess::installCommand()
{
    // The copy beside the program (build tree) or under its prefix (an installation whose
    // prefix udev does not read), else the one in the source tree.
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString rules = QStringLiteral("packaging/") + QLatin1String(kRulesFile);
    for (const QString &candidate :
         {programFolder + QLatin1Char('/') + QLatin1String(kRulesFile),
          programFolder + QStringLiteral("/../lib/udev/rules.d/") + QLatin1String(kRulesFile)}) {
        if (QFileInfo::exists(candidate)) {
            rules = QFileInfo(candidate).canonicalFilePath();
            break;
        }
    }
    return QStringLiteral("sudo install -m 644 \"") + rules +
           QStringLiteral("\" /etc/udev/rules.d/ && sudo udevadm control --reload");
}

QString BootloaderAccess::notReachableMessage()
{
    return tk::tr("The flasher would not be able to reach the device in its boot loader: the "
                  "program's udev rules (60-tkmobil.rules) are not installed, and without them "
                  "only root may open the boot loader. Install them with\n%1\nthen unplug the "
                  "device, plug it in again and start the update again.")
        .arg(installCommand());
}
