#include "app/app_settings.h"

#include "app/config_store.h"

bool traceNamesInFull(const ConfigStore &config)
{
    return config.readBool(QStringLiteral("TraceNames"), false);
}

QString configuredFlasherPath(const ConfigStore &config)
{
    QString overridden = qEnvironmentVariable("TKMOBIL_FLASHER_PATH");
    if (!overridden.isEmpty())
        return overridden;
    return config.readString(QStringLiteral("FlasherPath")).trimmed();
}

QString configuredWriterSetting(const ConfigStore &config)
{
    return config.readString(QStringLiteral("Flasher"), QStringLiteral("auto"));
}
