// firmware list: the catalogue the flashing window uses, per device kind, and the image
// the device plugged in would get.
#include "app/config_store.h"
#include "app/folders.h"
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "firmware/firmware_catalogue.h"

#include <QFileInfo>

namespace
{

Json imageDocument(const FirmwareCatalogue &catalogue, int index)
{
    const QString path = catalogue.imagePath(index);
    return {{"file", jsonText(catalogue.FirmwareFiles.at(index))},
            {"version", jsonText(badgeDisplayForm(catalogue.FirmwareFiles.at(index)))},
            {"eeprom", QFileInfo::exists(changeFileExt(path, QStringLiteral(".eep")))},
            {"news", QFileInfo::exists(changeFileExt(path, QStringLiteral(".xxx")))}};
}

QString imageLine(const Json &image)
{
    QString line = QStringLiteral("  %1  %2").arg(QString::fromStdString(image["file"]),
                                                   QString::fromStdString(image["version"]));
    if (image["eeprom"])
        line += QStringLiteral("  ") + tk::tr("with EEPROM image");
    if (image["news"])
        line += QStringLiteral("  ") + tk::tr("with news");
    return line;
}

// The device whose image is to be chosen: the one on --port, else the one plugged in; none
// when nothing (or more than one) is plugged in.
std::unique_ptr<DeviceSession> deviceIfAny(CliContext &cx)
{
    if (cx.line().isSet(QStringLiteral("port")))
        return cx.openDevice();
    try {
        return cx.openDevice();
    } catch (const CliFailure &failure) {
        if (failure.code() != ExitCode::NoDevice)
            throw;
        cx.out().trace(failure.message());
        return nullptr;
    }
}

} // namespace

void runFirmwareList(CliContext &cx)
{
    const ConfigStore config;
    FirmwareCatalogue catalogue(config, FirmwareUpdatesFolder());
    Json images = Json::object();
    QStringList lines{tk::tr("Firmware folder: %1").arg(catalogue.folder())};
    for (TDeviceEnum kind : {deTX8, deRX8, deRepeater8}) {
        catalogue.refill(kind);
        Json list = Json::array();
        lines << kindName(kind) + u':';
        for (int i = 0; i < catalogue.FirmwareFiles.size(); ++i) {
            list.push_back(imageDocument(catalogue, i));
            lines << imageLine(list.back());
        }
        if (catalogue.FirmwareFiles.isEmpty())
            lines << QStringLiteral("  ") + tk::tr("no image");
        images[jsonText(kindKey(kind))] = list;
    }
    Json doc{{"folder", jsonText(catalogue.folder())}, {"images", images}};

    if (const auto session = deviceIfAny(cx)) {
        const DeviceVersion version{session->device(), session->connection().Version_Major,
                                    session->connection().Version_Minor};
        catalogue.refill(version.Device);
        const int chosen = catalogue.FindNewUpdate(version);
        const QString file = chosen >= 0 ? catalogue.FirmwareFiles.at(chosen) : QString();
        doc["device"] = {{"port", jsonText(session->portName())},
                         {"kind", jsonText(kindKey(version.Device))},
                         {"firmware", jsonText(session->firmwareVersion())},
                         {"update", chosen >= 0 ? Json(jsonText(file)) : Json(nullptr)}};
        lines << (chosen >= 0 ? tk::tr("The %1 on %2 (firmware %3) would get %4.")
                                    .arg(kindName(version.Device), session->portName(),
                                         session->firmwareVersion(), file)
                              : tk::tr("No image is newer than the firmware %3 of the %1 on %2.")
                                    .arg(kindName(version.Device), session->portName(),
                                         session->firmwareVersion()));
    }
    if (cx.out().json())
        cx.out().document(doc);
    else
        cx.out().line(lines.join(u'\n'));
}
