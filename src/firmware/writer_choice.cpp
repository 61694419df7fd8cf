/*
 * Turns Config.ini's Flasher value into a writer. parseWriterSetting maps the text to a setting,
 * chooseWriter decides between the built-in client and a probed external flasher, and
 * makeFirmwareWriter builds the matching FirmwareWriter.
 */
#include "firmware/writer_choice.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "firmware/builtin_writer.h"
#include "firmware/flasher_writer.h"

std::optional<WriterSetting> parseWriterSetting(const QString &setting)
{
    // Surrounding spaces and case are ignored: " Builtin " means builtin. An empty value means
    // auto.
    const QString value = setting.trimmed().toLower();
    if (value.isEmpty() || value == QLatin1String("auto"))
        return WriterSetting::Auto;
    if (value == QLatin1String("builtin"))
        return WriterSetting::Builtin;
    if (value == QLatin1String("dfu-programmer"))
        return WriterSetting::DfuProgrammer;
    return std::nullopt;
}

QString writerSettingText(WriterSetting setting)
{
    switch (setting) {
    case WriterSetting::Auto:
        return QStringLiteral("Flasher=auto");
    case WriterSetting::Builtin:
        return QStringLiteral("Flasher=builtin");
    case WriterSetting::DfuProgrammer:
        // DfuProgrammer falls through to the final return, so every value returns some text.
        break;
    }
    return QStringLiteral("Flasher=dfu-programmer");
}

WriterChoice chooseWriter(const QString &setting, const std::function<Flasher()> &probe)
{
    const std::optional<WriterSetting> parsed = parseWriterSetting(setting);
    // Auto and builtin return without probing; the setting's text becomes the note for the update
    // log.
    if (parsed && *parsed != WriterSetting::DfuProgrammer)
        return {std::nullopt, writerSettingText(*parsed)};
    // An unknown value throws before probe runs, so no external program is looked for.
    if (!parsed)
        throw TkError(tk::tr("Config.ini sets Flasher=%1, which this program does not know. Set "
                             "it to auto, builtin or dfu-programmer, then start the update "
                             "again.")
                          .arg(setting.trimmed()));
    // probe may throw itself, and its error passes on unchanged.
    Flasher flasher = probe();
    // A 0.6-series flasher is refused only after it has been probed, with its version named in the
    // message.
    if (flasher.dialect() == FlasherDialect::Legacy06)
        throw TkError(tk::tr("Config.ini asks for dfu-programmer, and the one found (%1) is older "
                             "than 0.7: it leaves out the top 4 KiB (atxmega64A3U) or 8 KiB "
                             "(atxmega128A3U) of the firmware image, so the device would run an "
                             "incomplete firmware. Set Flasher=auto to use the built-in client, "
                             "or install dfu-programmer 0.7 or later. The device was not sent "
                             "into its boot loader.")
                          .arg(flasher.versionText()));
    return {std::move(flasher), QString()};
}

std::unique_ptr<FirmwareWriter> makeFirmwareWriter(const QString &setting,
                                                   const QString &flasherPath)
{
    WriterChoice choice =
        chooseWriter(setting, [&flasherPath] { return Flasher::probe(flasherPath); });
    if (choice.flasher)
        return std::make_unique<FlasherWriter>(std::move(*choice.flasher));
    // No flasher in the choice means the built-in client, which keeps the note.
    return std::make_unique<BuiltinWriter>(choice.builtinNote);
}
