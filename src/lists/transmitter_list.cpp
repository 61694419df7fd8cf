/*
 * Converts between the identifier text, its ten bytes and the 33-byte record, and implements
 * TransmitterList as a vector of owned entries whose index access throws TkError outside the list.
 */
#include "lists/transmitter_list.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "device/device_types.h"

#include <algorithm>

namespace
{

// 0-based start of each byte's two digits in the identifier text.
constexpr std::array<int, kTransmitterIdSize> kPairStart = {0, 2, 4, 6, 8, 11, 13, 16, 18, 21};

// One or two hex digits; -1 for anything else, an empty pair included.
int hexPair(QByteArrayView pair)
{
    if (pair.isEmpty())
        return -1;
    int value = 0;
    for (char c : pair) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return -1;
        // Builds the value digit by digit: "7F" gives 7 * 16 + 15 = 127, and a single "A" gives
        // 10.
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

QByteArray serialNumFromBytes(const TransmitterId &id)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QByteArray text;
    text.reserve(kSerialNumLength);
    for (int i = 0; i < kTransmitterIdSize; ++i) {
        // The colons before bytes 5, 7 and 9 give 10 pairs plus 3 colons, the 23 characters.
        if (i == 5 || i == 7 || i == 9)
            text.append(':');
        // High nibble first: 0x3C gives "3C".
        text.append(kDigits[id[i] >> 4]);
        text.append(kDigits[id[i] & 0x0F]);
    }
    return text;
}

TransmitterId bytesFromSerialNum(const QByteArray &serialNum)
{
    TransmitterId id{};
    for (int k = 0; k < kTransmitterIdSize; ++k) {
        const QByteArrayView pair =
            QByteArrayView(serialNum).sliced(std::min<qsizetype>(kPairStart[k], serialNum.size()));
        // At most two characters are taken; a 22-character text leaves byte 9 one digit, so its
        // last "A" gives 10.
        const int value = hexPair(pair.first(std::min<qsizetype>(2, pair.size())));
        if (value < 0) {
            throw TkError(tk::tr("\"%1\" is not a valid transmitter ID.").arg(fromAnsi(serialNum)));
        }
        id[k] = std::uint8_t(value);
    }
    return id;
}

std::unique_ptr<PairedTransmitter> makeTransmitter(QByteArray serialNum, QByteArray name)
{
    auto entry = std::make_unique<PairedTransmitter>();
    entry->SerialNum = std::move(serialNum);
    entry->Name = std::move(name);
    entry->Status = sOff;
    return entry;
}

std::unique_ptr<PairedTransmitter> transmitterFromRecord(const ListRecord &record)
{
    TransmitterId id;
    std::copy_n(record.begin(), kTransmitterIdSize, id.begin());
    const char *nameField = record.data() + kRecordNameOffset;
    // The name ends at the first zero within the 16-byte field; a field without a zero gives all
    // 16 bytes.
    const auto nameLength = std::find(nameField, nameField + kRecordNameSize, '\0') - nameField;
    return makeTransmitter(serialNumFromBytes(id), QByteArray(nameField, nameLength));
}

ListRecord recordFromTransmitter(const PairedTransmitter &entry)
{
    // Zero-filled, so a name shorter than 16 bytes is terminated and bytes 26-32 go out as zero.
    ListRecord record{};
    const auto nameLength = std::min<qsizetype>(entry.Name.size(), kMaxNameBytesOnWire);
    std::copy_n(entry.Name.constData(), nameLength, record.begin() + kRecordNameOffset);
    // A throw here discards the record whose name is already copied, so nothing of it is used.
    const TransmitterId id = bytesFromSerialNum(entry.SerialNum);
    std::copy(id.begin(), id.end(), record.begin());
    return record;
}

PairedTransmitter &TransmitterList::at(int index)
{
    checkIndex(index);
    return *m_entries[index];
}

const PairedTransmitter &TransmitterList::at(int index) const
{
    checkIndex(index);
    return *m_entries[index];
}

void TransmitterList::append(std::unique_ptr<PairedTransmitter> entry)
{
    m_entries.push_back(std::move(entry));
}

void TransmitterList::removeAt(int index)
{
    checkIndex(index);
    // Erasing the owning pointer frees the entry; references from at() to it become invalid.
    m_entries.erase(m_entries.begin() + index);
}

void TransmitterList::clear()
{
    m_entries.clear();
}

TransmitterList TransmitterList::clone() const
{
    TransmitterList copy;
    copy.m_entries.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        copy.append(std::make_unique<PairedTransmitter>(*entry));
    return copy;
}

void TransmitterList::checkIndex(int index) const
{
    // The message counts from 1: index 4 is reported as transmitter number 5.
    if (index < 0 || index >= count())
        throw TkError(tk::tr("There is no transmitter number %1 in the list.").arg(index + 1));
}
