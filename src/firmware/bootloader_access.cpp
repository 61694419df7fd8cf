#include "firmware/bootloader_access.h"

#include "app/translate.h"
#include "app/udev_rules.h"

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
        if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kUdevRulesFile)))
            return true;
    }
    return false;
}

QString BootloaderAccess::notReachableMessage()
{
    return tk::tr("The device would not be reachable in its boot loader: the program's udev rules "
                  "(60-tkmobil.rules) are not installed, and without them only root may open "
                  "the boot loader.") +
           QLatin1Char(' ') + udevRulesInstructions() + QLatin1Char(' ') +
           tk::tr("Then start the update again.");
}
