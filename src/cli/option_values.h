// The values of tkmobil-cli's options and arguments that need more than a text: the
// infrared code of "ir set" and the time of "clock set --time". Each throws CliFailure
// (usage) for a value it cannot take.
#pragma once

#include "cli/command_line.h"
#include "device/device_settings.h"

#include <QDateTime>
#include <optional>

// The code argument (1 to 4), or --disable.
IrChoice irChoiceFromArguments(const CommandLine &line);
// The ISO 8601 time of --time; none when it is not given.
std::optional<QDateTime> timeFromArguments(const CommandLine &line);
