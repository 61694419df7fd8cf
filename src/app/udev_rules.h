// The program's udev rules, which let a user open the devices and their boot loaders: the
// file, how it is installed, and the one text that tells the user how, for every place that
// finds them missing (the update's access check, the connection check, the boot-loader
// client's denied open).
#pragma once

#include <QString>

inline constexpr char kUdevRulesFile[] = "60-tkmobil.rules";

// The command that installs the rules: from beside the program, from under its installation
// prefix, or from the source tree.
QString udevRulesInstallCommand();
// "Install the program's udev rules with ..., then unplug the device and plug it in again."
QString udevRulesInstructions();
