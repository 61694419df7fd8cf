#include "app/window_placement.h"

#include "app/config_store.h"

#include <QStringList>
#include <array>

namespace
{

const QString kSection = QStringLiteral("Form");

std::optional<std::array<int, 4>> parseFour(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> numbers{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[size_t(i)] = parts[i].trimmed().toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

QString formatFour(int a, int b, int c, int d)
{
    return QString::asprintf("%d,%d,%d,%d", a, b, c, d);
}

} // namespace

std::optional<WindowPlacement> readWindowPlacement(const ConfigStore &store)
{
    const auto normal = parseFour(store.readString(kSection, QStringLiteral("NormPos"), {}));
    if (!normal)
        return std::nullopt;
    WindowPlacement p;
    p.normalLeft = (*normal)[0];
    p.normalTop = (*normal)[1];
    p.normalRight = (*normal)[2];
    p.normalBottom = (*normal)[3];
    p.showCmd = store.readInt(kSection, QStringLiteral("ShowCmd"), p.showCmd);
    p.flags = store.readInt(kSection, QStringLiteral("Flags"), p.flags);
    p.pixelsPerInch = store.readInt(kSection, QStringLiteral("PixelsPerInch"), p.pixelsPerInch);
    if (const auto minMax =
            parseFour(store.readString(kSection, QStringLiteral("MinMaxPos"), {}))) {
        p.minPosition = {(*minMax)[0], (*minMax)[1]};
        p.maxPosition = {(*minMax)[2], (*minMax)[3]};
    }
    return p;
}

void writeWindowPlacement(ConfigStore &store, const WindowPlacement &p)
{
    store.writeValues(
        kSection, {{QStringLiteral("ShowCmd"), QString::number(p.showCmd)},
                   {QStringLiteral("Flags"), QString::number(p.flags)},
                   {QStringLiteral("PixelsPerInch"), QString::number(p.pixelsPerInch)},
                   {QStringLiteral("MinMaxPos"), formatFour(p.minPosition.x(), p.minPosition.y(),
                                                            p.maxPosition.x(), p.maxPosition.y())},
                   {QStringLiteral("NormPos"),
                    formatFour(p.normalLeft, p.normalTop, p.normalRight, p.normalBottom)}});
}
