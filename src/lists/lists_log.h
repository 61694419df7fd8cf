// Logging category of the transmitter lists (records, transfer, list files).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLists)
