// Backups of a receiver's list. Before a list is written to a receiver, the list as last
// read from it is saved as a list file in "Backups" under the list folder, named after the
// receiver's identification and the local date and time, so an unwanted write can be undone
// by loading the backup and writing it back.
#pragma once

#include "lists/subscriber.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// "RX8_V1.27_2025-03-02_10-05-03.json": the identification with every run of characters
// other than ASCII letters, digits, "." and "-" made one "_".
QString listBackupFileName(const QByteArray &receiverIdentification, const QDateTime &time);

// Writes the backup (Info: the identification) into listFolder/Backups, creating that
// folder, and returns the file's path; a name already taken gets "_2", "_3", ... Throws
// TkError when the folder or the file cannot be written.
QString WriteListBackup(const TSubscriberList &list, const QByteArray &receiverIdentification,
                        const QDateTime &time, const QString &listFolder);
