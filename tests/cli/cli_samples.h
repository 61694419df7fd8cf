// Sample data and small readers shared by the command-line tests.
#pragma once

#include "device_simulator.h"

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <initializer_list>

namespace cli_samples
{

// Each integer is cut to one char, so values above 127 such as 0xA0 keep their low eight bits and
// the array holds exactly the bytes written.
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// Three records with ten-byte identifiers: plain bytes, bytes above 0x7F with a name in
// Windows-1252, and a name of fifteen characters. Tests compare a device's records to this list in
// this order.
inline QList<QByteArray> sampleRecords()
{
    return {
        tksim::DeviceSimulator::makeRecord(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "Hall"),
        tksim::DeviceSimulator::makeRecord(bytes({0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 6, 7, 8, 9}),
                                           "K\xFC"
                                           "che"), // "Küche" in Windows-1252
        tksim::DeviceSimulator::makeRecord(bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 9}),
                                           "Fifteen chars!!")};
}

// Output that does not parse, or is no object, gives an empty object, so a member lookup then
// fails the comparison instead of crashing.
inline QJsonObject jsonOf(const QByteArray &out)
{
    return QJsonDocument::fromJson(out).object();
}

// Only file names come back, not paths; a missing folder gives an empty list. The documents path
// must end with a slash.
inline QStringList backups(const QString &documents)
{
    return QDir(documents + "TransmitterLists/Backups").entryList(QDir::Files);
}

} // namespace cli_samples
