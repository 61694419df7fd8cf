// Which writer updates the firmware, from Config.ini's key Flasher:
//   auto (the default, also when the key is missing or empty) and builtin: the built-in
//        client, the only writer whose update survives a cut (builtin_writer.h);
//   dfu-programmer: the external flasher, 0.7 or later. The 0.6 series is refused: with
//        --suppress-bootloader-mem it silently leaves out the top of the application
//        section of these controllers.
// Case is ignored. Any other value is refused before the device is touched: an update
// should not run through a writer the user did not ask for.
#pragma once

#include "firmware/firmware_writer.h"
#include "firmware/flasher.h"

#include <functional>
#include <memory>
#include <optional>

enum class WriterSetting { Auto, Builtin, DfuProgrammer };

// The setting's meaning; empty for a value this program does not know.
std::optional<WriterSetting> parseWriterSetting(const QString &setting);
// The setting as Config.ini spells it: "Flasher=auto".
QString writerSettingText(WriterSetting setting);

struct WriterChoice {
    // The external flasher to run; empty for the built-in client.
    std::optional<Flasher> flasher;
    // Why the built-in client was chosen, for the update log.
    QString builtinNote;
};

// probe finds the external flasher and throws TkError when there is none (Flasher::probe);
// it runs only when dfu-programmer is asked for. Throws TkError for an unknown setting and
// for a flasher older than 0.7, and passes on probe's error.
WriterChoice chooseWriter(const QString &setting, const std::function<Flasher()> &probe);

// The writer the setting chooses; flasherPath is Config.ini's FlasherPath (empty for the
// system's dfu-programmer).
std::unique_ptr<FirmwareWriter> makeFirmwareWriter(const QString &setting,
                                                   const QString &flasherPath);
