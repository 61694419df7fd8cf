// Keys of Config.ini's section [Application] that more than one module reads.
#pragma once

#include <QString>

class ConfigStore;

// TraceNames (default false): the protocol trace shows transmitter names in full instead
// of their length only.
bool traceNamesInFull(const ConfigStore &config);

// FlasherPath: the full path of the dfu-programmer to run; empty for the system's. The
// environment variable TKMOBIL_FLASHER_PATH, when set, takes its place (the demo names its
// stand-in there and leaves the user's Config.ini as it is).
QString configuredFlasherPath(const ConfigStore &config);

// Flasher (default auto): which writer updates the firmware, as written (writer_choice.h).
QString configuredWriterSetting(const ConfigStore &config);
