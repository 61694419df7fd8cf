// Whether a receiver stored the list it was sent. The list read back after a write is
// compared with the list sent, entry by entry, in the form a record carries it: the
// identifier's bytes and the name cut to 15 bytes. So a long name held whole in memory
// matches its cut on the receiver, and "0a..." matches "0A...".
#pragma once

#include "lists/transmitter_list.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// An entry as a record carries it: identifier text in upper case, name of at most 15 bytes.
struct StoredEntry {
    QByteArray serialNum;
    QByteArray name;
    bool operator==(const StoredEntry &) const = default;
};

struct StoredDifference {
    int position = 0;                  // 0-based
    std::optional<StoredEntry> sent;   // empty: the receiver holds an entry more
    std::optional<StoredEntry> stored; // empty: the receiver lacks this entry
};

// The entry as it goes on the wire; the identifier must be one (receiverListPayload).
StoredEntry storedForm(const PairedTransmitter &entry);

// Every position where the receiver's list differs from the list sent.
QList<StoredDifference> storedDifferences(const TransmitterList &sent,
                                          const TransmitterList &readBack);

// For an error message: one line per difference, at most kShown of them and a count of
// the rest.
QString describeStoredDifferences(const QList<StoredDifference> &differences);
