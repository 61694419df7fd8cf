// A transmitter paired with a receiver (PairedTransmitter), the list that owns such entries
// (TransmitterList), the two forms of a transmitter identifier and the 33-byte record in
// which the receiver and this program exchange entries.
//
// Identifier text: 23 characters, bytes 0-4, ":", 5-6, ":", 7-8, ":", 9, each byte as two
// upper-case hex digits. Record: identifier (0-9), name (10-25, zero-terminated when
// shorter than 16 bytes), 7 bytes not interpreted (26-32, zero when written).
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum TransmitterStatus : std::uint8_t {
    sIdle = 0,
    sCall = 1,
    sAlarm = 2,
    sOff = 3,
    sAck = 4,
    sService = 5,
    sLowBATT = 6,
};

class PairedTransmitter
{
public:
    QByteArray SerialNum; // identifier text, Windows-1252
    QByteArray Name;      // Windows-1252
    double LastUpdate = 0;
    TransmitterStatus Status = sIdle;
};

constexpr int kTransmitterIdSize = 10;
constexpr int kSerialNumLength = 23;
constexpr int kListRecordSize = 33;
constexpr int kRecordNameOffset = 10;
constexpr int kRecordNameSize = 16;
// The longest name a written record carries; one byte of the field stays for the zero.
constexpr int kMaxNameBytesOnWire = 15;

using TransmitterId = std::array<std::uint8_t, kTransmitterIdSize>;
using ListRecord = std::array<char, kListRecordSize>;

QByteArray serialNumFromBytes(const TransmitterId &id);
// Takes two characters at each byte's fixed place (1-based 1, 3, 5, 7, 9, 12, 14, 17, 19,
// 22), whatever stands between them; one or two hex digits of either case. Throws TkError
// naming the text when a pair is not a hex number (a text shorter than 22 characters).
TransmitterId bytesFromSerialNum(const QByteArray &serialNum);

// An entry as the receiver and list files create it: Status sOff.
std::unique_ptr<PairedTransmitter> makeTransmitter(QByteArray serialNum, QByteArray name);

std::unique_ptr<PairedTransmitter> transmitterFromRecord(const ListRecord &record);
// Throws TkError when the identifier text is not hexadecimal. A name longer than 15 bytes
// is cut in the record; the entry keeps it whole.
ListRecord recordFromTransmitter(const PairedTransmitter &entry);

// An ordered list that owns its entries: removing an entry frees it. Entries are added
// only at the end; nothing sorts the list.
class TransmitterList
{
public:
    using Entries = std::vector<std::unique_ptr<PairedTransmitter>>;

    TransmitterList() = default;
    TransmitterList(TransmitterList &&) noexcept = default;
    TransmitterList &operator=(TransmitterList &&) noexcept = default;

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // Throw TkError for an index outside the list.
    PairedTransmitter &at(int index);
    const PairedTransmitter &at(int index) const;

    void append(std::unique_ptr<PairedTransmitter> entry);
    void removeAt(int index);
    void clear();
    // A deep copy, e.g. to keep the list as last read from a receiver.
    TransmitterList clone() const;

    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

private:
    void checkIndex(int index) const;

    Entries m_entries;
};
