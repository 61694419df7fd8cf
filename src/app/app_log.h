// Logging category of the application shell (configuration, folders, catalogues,
// single instance): QT_LOGGING_RULES="tk.app.debug=true" shows its trace.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
