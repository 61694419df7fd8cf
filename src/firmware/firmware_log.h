// Logging category of firmware maintenance (catalogue, flasher, flashing sequence).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFirmware)
