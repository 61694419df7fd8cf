// What a receiver takes of a list, checked before anything is sent: names with every
// character in the code page, and what receiverListPayload checks. What it takes with a
// change is noted, not refused, so a list read from a receiver can always be written back:
// names over 15 bytes, which a record cuts, and names that are alike (case aside) once
// cut. And the changes that writing one list over another makes, entry by entry.
#pragma once

#include "lists/transmitter_list.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QStringView>

struct NameCheck {
    bool tooLong = false;    // more than 15 bytes in the code page
    bool empty = false;      // no character
    bool unmappable = false; // a character the code page lacks
};
NameCheck checkTransmitterName(QStringView name);

// Positions (0-based) of the entries a receiver stores otherwise than the list holds them.
struct ListNotes {
    QList<int> cutNames;          // over 15 bytes: the receiver holds the first 15
    QList<QList<int>> alikeNames; // each group: entries whose names are alike once cut

    bool isEmpty() const { return cutNames.isEmpty() && alikeNames.isEmpty(); }
};

// Throws TkError naming the first entry a receiver cannot take: an entry listed in lossy
// (a character read as "?", see parseListFile), or what receiverListPayload refuses.
ListNotes checkListForReceiver(const TransmitterList &list, const QList<int> &lossy = {});
// One warning per note, naming the entries.
QStringList listNoteTexts(const ListNotes &notes, const TransmitterList &list);

// Entries are matched by identifier; an entry kept under another name is renamed.
struct ListChanges {
    struct Entry {
        QByteArray serialNum;
        QByteArray name;
    };
    struct Renamed {
        QByteArray serialNum;
        QByteArray oldName;
        QByteArray newName;
    };
    QList<Entry> added;
    QList<Entry> removed;
    QList<Renamed> renamed;

    bool isEmpty() const { return added.isEmpty() && removed.isEmpty() && renamed.isEmpty(); }
};
ListChanges listChanges(const TransmitterList &before, const TransmitterList &after);
