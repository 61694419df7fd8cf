// Whether the flasher will be able to open a boot loader's USB device node. Without the
// program's udev rules the node stays root's, the flasher reports "no device present", and a
// device sent into its boot loader would be left there. Checked before "*U", and again
// when a write finds no device.
#pragma once

#include <QString>
#include <QStringList>

class BootloaderAccess
{
public:
    // The folders udev reads rules from; TKMOBIL_UDEV_RULES_DIRS (":"-separated) replaces
    // them, for tests and demonstrations.
    static QStringList rulesFolders();

    // The rules are installed, or the program runs as root.
    static bool reachable();
    static bool reachable(bool asRoot, const QStringList &folders);
    // What to do when it is not: how to install the rules.
    static QString notReachableMessage();
};
