// Which writer updates the firmware, from Config.ini's key Flasher:
//   auto (the default, also when the key is missing or empty): dfu-programmer when one of
//        version 0.7 or later is found, else the built-in client: 0.6 cannot write these
//        devices' EEPROM, and without any flasher the built-in client is all there is;
//   builtin: the built-in client; dfu-programmer: the external flasher, whatever its version.
// Case is ignored. Any other value is refused before the device is touched: an update
// should not run through a writer the user did not ask for.
#pragma once

#include "firmware/firmware_writer.h"
#include "firmware/flasher.h"

#include <functional>
#include <memory>
#include <optional>

struct WriterChoice {
    // The external flasher to run; empty for the built-in client.
    std::optional<Flasher> flasher;
    // Why the built-in client was chosen, for the update log.
    QString builtinNote;
};

// probe finds the external flasher and throws TkError when there is none (Flasher::probe).
// Throws TkError for an unknown setting, and passes on probe's error when dfu-programmer is
// asked for.
WriterChoice chooseWriter(const QString &setting, const std::function<Flasher()> &probe);

// The writer the setting chooses; flasherPath is Config.ini's FlasherPath (empty for the
// system's dfu-programmer).
std::unique_ptr<FirmwareWriter> makeFirmwareWriter(const QString &setting,
                                                   const QString &flasherPath);
