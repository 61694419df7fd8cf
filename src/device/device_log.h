// Logging category of the device link. Every frame to and from the device is traced in
// hex at debug level: QT_LOGGING_RULES="tk.device.debug=true" shows the protocol trace.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDevice)
