// Reading and writing a receiver's list of paired transmitters over the serial port.
//
// Read ("*r"):
//   1. clear both queues; 2. send "*r"; 3. wait 50 ms;
//   4. read the 2-byte head (a silent receiver: 3020 ms); anything but "*r": no reply;
//   5. wait until the count bytes are there, handling the program's events meanwhile;
//      no count bytes within 5 s: no reply; the port closed meanwhile: interrupted;
//   6. read the count and the record size;
//   7. read each record (at most 3330 ms for 33 bytes) and append its entry. A record
//      that arrives short is not appended and ends the read; a record size below 26
//      cannot hold identifier and name and ends the read; of a longer record the first
//      33 bytes are used.
// A port error ends the read at once; the entries appended so far stay.
//
// Write ("*s"): every entry is checked first (at most 255 entries, hexadecimal
// identifiers), so a list that cannot be written sends nothing. Then: clear both queues,
// "*s", the count and 33, one 33-byte record per entry. After the list's time on the wire
// the port must still be there, or the write failed. Whether the receiver stored the list
// is for the caller to read back (receiver_list.h).
#pragma once

#include "lists/transmitter_list.h"

#include <QByteArray>
#include <chrono>
#include <functional>

class ComPort;

enum class ListReadResult {
    Read,        // the whole list arrived
    NoReply,     // no or a wrong reply head, or no count: the list is empty
    Incomplete,  // a record arrived short or had an unusable size: the entries before it
    Interrupted, // a port error or the port closed: the entries before it
    Skipped,     // nothing was sent and the list is untouched (a clone is waiting)
};

enum class ListSendResult {
    Sent,
    Cancelled,   // the user cancelled a clone: nothing sent
    NoReceiver,  // the connected device is no receiver: nothing sent
    PortFailed,  // the port failed; what was sent stays sent
    Busy,        // a read of the list is waiting for its reply: nothing sent
    NotStored,   // sent, but the list read back differs from it
    NotVerified, // sent, but the list could not be read back
};

struct ListReadOptions {
    static constexpr std::chrono::milliseconds kCountWait{5000};
    static constexpr int kReplyDelayMs = 50;

    std::chrono::milliseconds countWait = kCountWait;
    // Runs while the read waits for the count bytes, before each millisecond's wait on the
    // port's clock; by default handles the program's events.
    std::function<void()> processEvents;
};

constexpr int kMaxReceiverEntries = 255;
// The smallest record that holds an identifier and a name field.
constexpr int kMinRecordSize = kRecordNameOffset + kRecordNameSize;

// Appends the receiver's entries to list (which the caller has emptied).
ListReadResult readReceiverList(ComPort &port, TransmitterList &list,
                                const ListReadOptions &options = {});

// The bytes after "*s": count, 33, the records. Throws TkError naming the first entry
// that cannot be written, or when the list has more than 255 entries.
QByteArray receiverListPayload(const TransmitterList &list);
// Throws TkError (nothing sent) as receiverListPayload; PortFailed when the port fails.
ListSendResult sendReceiverList(ComPort &port, const TransmitterList &list);
