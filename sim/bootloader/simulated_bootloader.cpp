#include "simulated_bootloader.h"

#include "firmware/bootloader/bootloader_error.h"
#include "firmware/bootloader/dfu_session.h"

#include <algorithm>
#include <thread>

namespace
{

constexpr int kStatusErrUnknown = 0x0E;
constexpr int kCommandBlockBytes = 64;
constexpr quint32 kPageSpan = 0x10000;
constexpr quint32 kSmallFlash = 0x10000;

quint16 word(QByteArrayView data, int at)
{
    return quint16(quint8(data[at]) << 8 | quint8(data[at + 1]));
}

bool holds(const std::optional<quint32> &address, quint32 start, quint32 length)
{
    return address && *address >= start && *address - start < length;
}

} // namespace

SimulatedBootloader::SimulatedBootloader(const BootloaderTarget &target)
    : m_target(target), m_flash(qsizetype(target.applicationBytes), '\xFF'),
      m_eeprom(qsizetype(target.eepromBytes), '\xFF'), m_state(dfu::kStateIdle),
      m_status(dfu::kStatusOk)
{
}

void SimulatedBootloader::restart()
{
    m_state = dfu::kStateIdle;
    m_status = dfu::kStatusOk;
    m_unit = 0;
    m_page = 0;
    m_pendingUpload.reset();
    m_startPending = false;
    m_started = false;
}

bool SimulatedBootloader::powerUp()
{
    m_powerLost = false;
    m_faults.cutAtWrite.reset();
    m_faults.goneAfterTransfers.reset();
    restart();
    return applicationStartsAtReset();
}

bool SimulatedBootloader::applicationStartsAtReset() const
{
    return !(m_flash.at(0) == '\xFF' && m_flash.at(1) == '\xFF');
}

bool SimulatedBootloader::gone() const
{
    return m_started || m_powerLost ||
           (m_faults.goneAfterTransfers && m_transfers >= *m_faults.goneAfterTransfers);
}

std::chrono::microseconds SimulatedBootloader::busTime() const
{
    return kTransferTime * m_transfers +
           std::chrono::microseconds(qint64(double(m_bytes) * kMicrosecondsPerByte));
}

UsbStatus SimulatedBootloader::controlOut(quint8 request, quint16, QByteArrayView data)
{
    if (gone())
        return UsbStatus::NoDevice;
    ++m_transfers;
    m_bytes += data.size();
    m_requestTime = kTransferTime;
    switch (request) {
    case dfu::kRequestDownload:
        return finishRequest(download(data));
    case dfu::kRequestClearStatus:
        m_state = dfu::kStateIdle;
        m_status = dfu::kStatusOk;
        m_pendingUpload.reset();
        return finishRequest(UsbStatus::Ok);
    default:
        // ABORT among them: the reference boot loader does not implement it.
        return refuse(dfu::kStatusErrStalledPacket);
    }
}

UsbStatus SimulatedBootloader::controlIn(quint8 request, quint16, int length, QByteArray &received)
{
    received.clear();
    if (gone())
        return UsbStatus::NoDevice;
    ++m_transfers;
    m_requestTime = kTransferTime;
    switch (request) {
    case dfu::kRequestGetStatus: {
        const char reply[dfu::kStatusReplyBytes] = {char(m_status), 0, 0, 0, char(m_state), 0};
        received =
            QByteArray(reply, m_faults.shortStatus ? 3 : dfu::kStatusReplyBytes).left(length);
        break;
    }
    case dfu::kRequestUpload:
        return finishRequest(upload(length, received));
    default:
        // GETSTATE among them: not implemented by the reference boot loader.
        return refuse(dfu::kStatusErrStalledPacket);
    }
    m_bytes += received.size();
    return finishRequest(UsbStatus::Ok);
}

UsbStatus SimulatedBootloader::download(QByteArrayView data)
{
    if (data.isEmpty()) {
        // The empty request ends a download, or carries out a pending start: the boot
        // loader answers its status stage, then resets.
        m_started = m_startPending;
        return done();
    }
    switch (data[0]) {
    case 0x01:
        return program(data);
    case 0x03:
        return read(data);
    case 0x04:
        return erase(data);
    case 0x06:
        return select(data);
    default:
        return refuse(kStatusErrUnknown);
    }
}

UsbStatus SimulatedBootloader::program(QByteArrayView data)
{
    // The XMEGA boot loader takes the memory from the selection, never from the command.
    if (data.size() < 6 || data[1] != 0x00)
        return refuse(kStatusErrUnknown);
    const quint16 start = word(data, 2);
    const quint16 last = word(data, 4);
    const qsizetype offset = kCommandBlockBytes + start % kCommandBlockBytes;
    QByteArray *target = memory();
    const quint32 address = addressOf(start);
    if (last < start || !target || address + (last - start + 1u) > quint32(target->size()))
        return refuse(dfu::kStatusErrAddress);
    const quint32 length = last - start + 1u;
    if (data.size() < offset + qsizetype(length))
        return refuse(kStatusErrUnknown);
    if (holds(m_faults.stallWriteAt, address, length))
        return refuse(dfu::kStatusErrWrite);
    ++m_writes;
    const bool cut = m_faults.cutAtWrite && *m_faults.cutAtWrite == m_writes;
    const quint32 written = cut && m_faults.cutHalfWay ? length / 2 : length;
    std::copy_n(data.begin() + offset, written, target->begin() + address);
    if (holds(m_faults.corruptAt, address, written))
        (*target)[*m_faults.corruptAt] = char((*target)[*m_faults.corruptAt] ^ 0x01);
    spend(writeTime(address, written));
    if (cut) {
        m_powerLost = true;
        if (m_faults.cutHalfWay)
            return UsbStatus::NoDevice;
    }
    if (holds(m_faults.badStatusWriteAt, address, length)) {
        m_state = dfu::kStateError;
        m_status = m_faults.badStatus;
        return UsbStatus::Ok;
    }
    return done();
}

std::chrono::microseconds SimulatedBootloader::writeTime(quint32 address, quint32 length) const
{
    if (length == 0)
        return {};
    if (m_unit != 0 && m_target.applicationBytes <= kSmallFlash)
        return kEepromByteTime64 * length;
    const quint32 pageBytes = m_unit == 0 ? m_target.flashPageBytes : m_target.eepromPageBytes;
    return kPageWriteTime * ((address + length - 1) / pageBytes - address / pageBytes + 1);
}

UsbStatus SimulatedBootloader::read(QByteArrayView data)
{
    if (data.size() < 6 || (data[1] != 0x00 && data[1] != 0x01))
        return refuse(kStatusErrUnknown);
    const quint16 start = word(data, 2);
    const quint16 last = word(data, 4);
    const QByteArray *source = memory();
    const quint32 address = addressOf(start);
    if (last < start || !source || address + (last - start + 1u) > quint32(source->size()))
        return refuse(dfu::kStatusErrAddress);
    const QByteArray range = source->mid(address, last - start + 1);
    if (data[1] == 0x00) {
        m_pendingUpload = range;
        return done();
    }
    // Blank check: the first byte that is not blank is told by the next upload.
    const auto nonBlank =
        std::find_if(range.begin(), range.end(), [](char c) { return c != '\xFF'; });
    const UsbStatus status = done();
    if (nonBlank != range.end()) {
        const quint16 at = quint16(start + (nonBlank - range.begin()));
        const char reply[] = {char(at >> 8), char(at & 0xFF)};
        m_pendingUpload = QByteArray(reply, 2);
        m_status = dfu::kStatusErrCheckErased;
    }
    return status;
}

UsbStatus SimulatedBootloader::erase(QByteArrayView data)
{
    if (data.size() >= 3 && data[1] == 0x00 && quint8(data[2]) == 0xFF) {
        // The reference boot loader's chip erase takes the EEPROM with it.
        m_flash.fill('\xFF');
        m_eeprom.fill('\xFF');
        ++m_erases;
        spend(kChipEraseTime);
        return done();
    }
    // Start the application (03 00 by reset, 03 01 by a jump) once the empty request comes.
    if (data.size() >= 3 && data[1] == 0x03 && (data[2] == 0x00 || data[2] == 0x01)) {
        m_startPending = true;
        return done();
    }
    return refuse(kStatusErrUnknown);
}

UsbStatus SimulatedBootloader::select(QByteArrayView data)
{
    if (data.size() >= 4 && data[1] == 0x03 && data[2] == 0x00) {
        m_unit = quint8(data[3]);
        m_page = 0;
    } else if (data.size() >= 5 && data[1] == 0x03 && data[2] == 0x01) {
        m_page = word(data, 3);
    } else {
        return refuse(kStatusErrUnknown);
    }
    return done();
}

UsbStatus SimulatedBootloader::upload(int length, QByteArray &received)
{
    if (!m_pendingUpload)
        return refuse(dfu::kStatusErrStalledPacket);
    received = m_pendingUpload->left(length);
    m_pendingUpload.reset();
    m_bytes += received.size();
    return done();
}

UsbStatus SimulatedBootloader::refuse(int status)
{
    m_state = dfu::kStateError;
    m_status = status;
    m_pendingUpload.reset();
    return UsbStatus::Stall;
}

UsbStatus SimulatedBootloader::done()
{
    m_state = dfu::kStateIdle;
    m_status = dfu::kStatusOk;
    return UsbStatus::Ok;
}

void SimulatedBootloader::spend(std::chrono::microseconds time)
{
    m_deviceTime += time;
    m_requestTime += time;
}

UsbStatus SimulatedBootloader::finishRequest(UsbStatus status)
{
    m_longestRequest = std::max(m_longestRequest, m_requestTime);
    if (m_timeScale > 0)
        std::this_thread::sleep_for(
            std::chrono::duration_cast<std::chrono::microseconds>(m_requestTime * m_timeScale));
    if (status == UsbStatus::Ok && m_hostTimeout && m_requestTime > *m_hostTimeout)
        return UsbStatus::Timeout;
    return status;
}

QByteArray *SimulatedBootloader::memory()
{
    switch (m_unit) {
    case 0x00:
        return &m_flash;
    case 0x01:
        return &m_eeprom;
    default:
        return nullptr;
    }
}

quint32 SimulatedBootloader::addressOf(quint16 offset) const
{
    return m_unit == 0x00 ? m_page * kPageSpan + offset : offset;
}
