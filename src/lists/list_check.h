// What a receiver takes of a list, checked before anything is sent: names of at most 15
// bytes in the code page with every character in it, and what receiverListPayload checks.
// And the changes that writing one list over another makes, entry by entry.
#pragma once

#include "lists/subscriber.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

struct NameCheck {
    bool tooLong = false;    // more than 15 bytes in the code page
    bool empty = false;      // no character
    bool unmappable = false; // a character the code page lacks
};
NameCheck checkTransmitterName(QStringView name);

// Throws TkError naming the first entry a receiver would not keep as it stands: a name the
// record would cut, an entry listed in lossy (a character read as "?", see parseListFile),
// or what receiverListPayload refuses.
void checkListForReceiver(const TSubscriberList &list, const QList<int> &lossy = {});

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
ListChanges listChanges(const TSubscriberList &before, const TSubscriberList &after);
