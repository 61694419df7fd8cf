#include "app/app_log.h"

Q_LOGGING_CATEGORY(lcApp, "tk.app")
