/*
 * Carries out the serial read and write of a receiver's list. readReceiverList sends the read
 * command, checks the echoed head, waits for the count and size bytes through waitForInput, and
 * hands over to readRecords, which appends one entry per record. receiverListPayload checks the
 * whole list and builds the bytes before anything is sent, and sendReceiverList sends them, head
 * first and then record by record, and waits out their time on the wire. Port errors arrive as
 * TkError and become Interrupted or PortFailed.
 */
#include "lists/list_transfer.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "lists/lists_log.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>

namespace
{

const QByteArray kReadCommand = QByteArrayLiteral("*r");
const QByteArray kWriteCommand = QByteArrayLiteral("*s");
// 115200 bit/s, 8N1.
constexpr qsizetype kWireBytesPerSecond = 11520;

void processEvents()
{
    QCoreApplication::processEvents();
}

// Waits for `count` input bytes while the program's events go on. False after the time
// limit; throws TkError when the port closes meanwhile, even if it opens again.
bool waitForInput(ComPort &port, int count, const ListReadOptions &options)
{
    bool closed = false;
    // The connection notes a close even when the port opens again before the next check, which
    // connected() alone would miss.
    const QMetaObject::Connection watch =
        QObject::connect(&port, &ComPort::afterClose, [&closed] { closed = true; });
    const auto disconnect = qScopeGuard([&watch] { QObject::disconnect(watch); });
    const Clock &clock = port.clock();
    const std::uint32_t start = clock.ticks();
    const auto limit = std::uint32_t(options.countWait.count());
    // A caller's function replaces the default event handling.
    const auto &pump = options.processEvents ? options.processEvents : processEvents;
    while (true) {
        if (closed || !port.connected())
            throw TkError(tk::tr("The receiver was disconnected while its list was read."));
        if (port.inputCount() >= count)
            return true;
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter:
        // start 0xFFFFFFF0 and now 0x10 give 0x20, that is 32 ms.
        if (std::uint32_t(clock.ticks() - start) >= limit)
            return false;
        pump();
        clock.wait(1);
    }
}

ListReadResult readRecords(ComPort &port, TransmitterList &list, int count, int recordSize)
{
    // With no records, the size byte is not checked, so an empty list is Read whatever size it
    // announces.
    if (count > 0 && recordSize < kMinRecordSize) {
        qCWarning(lcLists) << "receiver announced records of" << recordSize << "bytes";
        return ListReadResult::Incomplete;
    }
    QByteArray buffer(recordSize, '\0');
    for (int i = 0; i < count; ++i) {
        const int got = port.read(buffer.data(), recordSize);
        if (got < recordSize) {
            qCWarning(lcLists) << "record" << i + 1 << "of" << count << "arrived short:" << got
                               << "of" << recordSize << "bytes";
            return ListReadResult::Incomplete;
        }
        ListRecord record{};
        // A longer record is still read whole, which keeps the next record aligned, but only its
        // first 33 bytes are copied. A record of 26 to 32 bytes leaves the rest of record zero.
        std::copy_n(buffer.constData(), std::min(recordSize, kListRecordSize), record.begin());
        list.append(transmitterFromRecord(record));
    }
    return ListReadResult::Read;
}

} // namespace

ListReadResult readReceiverList(ComPort &port, TransmitterList &list,
                                const ListReadOptions &options)
{
    try {
        port.clearInput();
        writeStringToPort(port, kReadCommand);
        port.clock().wait(ListReadOptions::kReplyDelayMs);
        char head[2] = {};
        if (port.read(head, 2) != 2 || QByteArrayView(head, 2) != kReadCommand)
            return ListReadResult::NoReply;
        if (!waitForInput(port, 2, options))
            return ListReadResult::NoReply;
        unsigned char sizes[2] = {};
        // Unsigned bytes, so a count of 200 reads as 200 and not as a negative number.
        if (port.read(reinterpret_cast<char *>(sizes), 2) != 2)
            return ListReadResult::NoReply;
        const ListReadResult result = readRecords(port, list, sizes[0], sizes[1]);
        qCDebug(lcLists) << "read" << list.count() << "of" << sizes[0] << "transmitters";
        return result;
    } catch (const TkError &error) {
        qCWarning(lcLists) << "list read ended:" << error.message();
        return ListReadResult::Interrupted;
    }
}

QByteArray receiverListPayload(const TransmitterList &list)
{
    if (list.count() > kMaxReceiverEntries) {
        throw TkError(tk::tr("A receiver holds at most %1 transmitters, but the list has %2. "
                             "Delete some before writing the list to the receiver.")
                          .arg(kMaxReceiverEntries)
                          .arg(list.count()));
    }
    QByteArray payload;
    payload.reserve(2 + list.count() * kListRecordSize);
    // The count fits one byte because more than 255 entries threw above; 255 goes out as 0xFF.
    payload.append(char(list.count()));
    payload.append(char(kListRecordSize));
    for (int i = 0; i < list.count(); ++i) {
        const PairedTransmitter &entry = list.at(i);
        try {
            const ListRecord record = recordFromTransmitter(entry);
            payload.append(record.data(), kListRecordSize);
        } catch (const TkError &) {
            throw TkError(tk::tr("Transmitter %1 \"%2\" has the ID \"%3\", which is not a valid "
                                 "transmitter ID. Nothing was written to the receiver.")
                              .arg(i + 1)
                              .arg(fromAnsi(entry.Name), fromAnsi(entry.SerialNum)));
        }
    }
    return payload;
}

ListSendResult sendReceiverList(ComPort &port, const TransmitterList &list)
{
    // Built outside the try, so its TkError reaches the caller instead of becoming PortFailed.
    const QByteArray payload = receiverListPayload(list);
    try {
        port.clearInput();
        writeStringToPort(port, kWriteCommand);
        writeBytesToPort(port, payload.constData(), 2);
        for (qsizetype at = 2; at < payload.size(); at += kListRecordSize)
            writeBytesToPort(port, payload.constData() + at, kListRecordSize);
        // The writes end as soon as the driver holds the bytes, but the list reaches the
        // receiver only in its time on the wire: one that leaves before then holds part of
        // it at most, and must not pass for a list written.
        port.clock().wait(std::uint32_t(
            (kWriteCommand.size() + payload.size()) * 1000 / kWireBytesPerSecond + 1));
        port.outputCount(); // throws when the receiver has left meanwhile
        qCDebug(lcLists) << "wrote" << list.count() << "transmitters";
        return ListSendResult::Sent;
    } catch (const TkError &error) {
        qCWarning(lcLists) << "list write ended:" << error.message();
        return ListSendResult::PortFailed;
    }
}
