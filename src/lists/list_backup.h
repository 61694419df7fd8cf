// Backups of a receiver's list. Before a list is written to a receiver, the list as last
// read from it is saved as a list file in "Backups" under the list folder, so an unwanted
// write can be undone by loading the backup and writing it back.
//
// Receivers of one kind and firmware identify themselves alike, so a backup also records
// what tells them apart, in the member "Receiver" after "Transmitters" (which loaders
// ignore):
//   {"Identification":"...","Firmware":"1.27","SerialPort":"ttyACM0","UsbSerial":"...",
//    "UsbPort":"1-1.2","Program":"2.4.0.0","Count":12,"FirstNames":["Hall",...]}
// UsbSerial and UsbPort are empty when the device reports none (a simulator).
#pragma once

#include "lists/transmitter_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// The receiver a list was read from.
struct ListOrigin {
    QByteArray identification; // the "*D" text
    QString firmware;          // "1.27"
    QString serialPort;        // ttyACM0
    QString usbSerial;         // udev's ID_SERIAL_SHORT
    QString usbPort;           // "1-1.2"
};

enum class SameReceiver { Yes, No, Unknown };
// Yes or No by the USB serial numbers when both are known; otherwise No when the
// identifications differ, or when both were plugged into known, different USB ports;
// Unknown else.
SameReceiver sameReceiver(const ListOrigin &a, const ListOrigin &b);

// "RX8_V1.27_2025-03-02_10-05-03.json", with "_" and the USB serial number before the time
// when there is one: the identification with every run of characters other than ASCII
// letters, digits, "." and "-" made one "_".
QString listBackupFileName(const ListOrigin &origin, const QDateTime &time);

// The member "Receiver" above, for a list file that records where its list came from.
nlohmann::ordered_json listOriginMember(const TransmitterList &list, const ListOrigin &origin);

// Writes the backup (Info: the identification; "Receiver" as above) into
// listFolder/Backups, creating that folder, and returns the file's path; a name already
// taken gets "_2", "_3", ... Throws TkError when the folder or the file cannot be written.
QString writeListBackup(const TransmitterList &list, const ListOrigin &origin,
                        const QDateTime &time, const QString &listFolder);

// The name of the member that records a list's origin.
inline constexpr char kListOriginMember[] = "Receiver";

// What a backup file tells of itself, for a technician choosing one.
struct ListBackupInfo {
    QString path;
    QDateTime savedAt; // from "DateTime"; the file's time when that is missing
    QString info;      // "Info": the identification, also in backups older than "Receiver"
    std::optional<ListOrigin> origin;
    QString program;
    int count = 0;
    QStringList firstNames;
};

// The origin recorded in a list file's bytes; empty for a file that records none.
std::optional<ListOrigin> listFileOrigin(const QByteArray &bytes);

// The backups under listFolder/Backups, newest first; files that are no list files are
// left out.
QList<ListBackupInfo> listBackups(const QString &listFolder);
