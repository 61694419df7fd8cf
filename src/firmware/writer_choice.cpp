#include "firmware/writer_choice.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "firmware/builtin_writer.h"
#include "firmware/firmware_log.h"
#include "firmware/flasher_writer.h"

WriterChoice chooseWriter(const QString &setting, const std::function<Flasher()> &probe)
{
    const QString value = setting.trimmed().toLower();
    if (value == QLatin1String("builtin"))
        return {std::nullopt, QStringLiteral("Flasher=builtin")};
    if (value == QLatin1String("dfu-programmer"))
        return {probe(), QString()};
    if (!value.isEmpty() && value != QLatin1String("auto"))
        throw TkError(tk::tr("Config.ini sets Flasher=%1, which this program does not know. Set "
                             "it to auto, builtin or dfu-programmer, then start the update "
                             "again.")
                          .arg(setting.trimmed()));
    std::optional<Flasher> found;
    try {
        found = probe();
    } catch (const TkError &error) {
        qCInfo(lcFirmware).noquote() << "no usable dfu-programmer:" << error.message();
        return {std::nullopt, QStringLiteral("Flasher=auto; no usable dfu-programmer found")};
    }
    if (found->dialect() == FlasherDialect::Legacy06)
        return {std::nullopt, QStringLiteral("Flasher=auto; found ") + found->versionText() +
                                  QStringLiteral(", which is older than 0.7")};
    return {found, QString()};
}

std::unique_ptr<FirmwareWriter> makeFirmwareWriter(const QString &setting,
                                                   const QString &flasherPath)
{
    WriterChoice choice =
        chooseWriter(setting, [&flasherPath] { return Flasher::probe(flasherPath); });
    if (choice.flasher)
        return std::make_unique<FlasherWriter>(std::move(*choice.flasher));
    return std::make_unique<BuiltinWriter>(choice.builtinNote);
}
