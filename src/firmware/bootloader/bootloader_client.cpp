#include "firmware/bootloader/bootloader_client.h"

#include "app/translate.h"

#include <algorithm>

namespace
{

constexpr quint8 kUnitFlash = 0x00;
constexpr quint8 kUnitEeprom = 0x01;
constexpr quint32 kPageSpan = 0x10000;
// A write request: a 64-byte command block, data starting at its address's offset within
// 64 bytes, then the 16-byte DFU file suffix. The boot loader skips the suffix unread;
// dfu-programmer, which real devices take, sends its CRC as 0 too.
constexpr int kCommandBlockBytes = 64;
constexpr int kSuffixBytes = 16;
constexpr int kMaxPollMs = 100;

QString hexAddress(quint32 address)
{
    return QStringLiteral("%1").arg(address, 5, 16, QLatin1Char('0')).toUpper();
}

QByteArray rangeCommand(quint8 group, quint8 command, quint32 start, quint32 last)
{
    const char bytes[] = {char(group),        char(command),          char(start >> 8 & 0xFF),
                          char(start & 0xFF), char(last >> 8 & 0xFF), char(last & 0xFF)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray writeRequest(const MemoryBlock &block)
{
    const quint32 last = block.address + quint32(block.bytes.size()) - 1;
    QByteArray request = rangeCommand(0x01, 0x00, block.address, last);
    request.resize(kCommandBlockBytes + block.address % kCommandBlockBytes, '\0');
    request.append(block.bytes);
    const char suffix[kSuffixBytes] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF',
                                       0x10,   0x01,   'U',    'F',    'D',    kSuffixBytes,
                                       0,      0,      0,      0};
    request.append(suffix, kSuffixBytes);
    return request;
}

} // namespace

BootloaderClient::BootloaderClient(UsbControlPipe &pipe, const BootloaderTarget &target,
                                   BootloaderProgress progress, Clock clock)
    : m_session(pipe), m_target(target), m_progress(std::move(progress)), m_clock(std::move(clock))
{
}

void BootloaderClient::eraseApplication()
{
    const BootloaderStep step = BootloaderStep::Erase;
    if (m_progress.stepStarted)
        m_progress.stepStarted(step);
    m_session.makeIdle(step);
    const QString what = tk::tr("the application section was not erased");
    const char command[] = {0x04, 0x00, char(0xFF)};
    m_session.download(step, QByteArrayView(command, sizeof command), what);
    // The boot loader may answer busy while the erase runs, asking for a pause each time.
    const std::uint32_t start = m_clock.ticks();
    DfuStatus answer = m_session.status(step);
    while (answer.status == dfu::kStatusErrNotDone || answer.state == dfu::kStateDownloadBusy) {
        if (std::uint32_t(m_clock.ticks() - start) > std::uint32_t(kEraseTimeoutMs))
            throw BootloaderError(
                step, tk::tr("the erase did not end within %1 s").arg(kEraseTimeoutMs / 1000),
                UsbStatus::Ok, answer.status);
        m_clock.wait(std::clamp<quint32>(answer.pollTimeoutMs, 1, kMaxPollMs));
        answer = m_session.status(step);
    }
    if (answer.status != dfu::kStatusOk) {
        m_session.makeIdle(step);
        throw BootloaderError(step, what, UsbStatus::Ok, answer.status);
    }
    m_page = -1;
}

void BootloaderClient::writeFlash(const MemoryImage &image)
{
    write(BootloaderStep::WriteFlash, flash(), image);
}

void BootloaderClient::verifyFlash(const MemoryImage &image)
{
    verify(BootloaderStep::VerifyFlash, flash(), image);
}

void BootloaderClient::writeEeprom(const MemoryImage &image)
{
    write(BootloaderStep::WriteEeprom, eeprom(), image);
}

void BootloaderClient::verifyEeprom(const MemoryImage &image)
{
    verify(BootloaderStep::VerifyEeprom, eeprom(), image);
}

void BootloaderClient::startApplication()
{
    const BootloaderStep step = BootloaderStep::Start;
    if (m_progress.stepStarted)
        m_progress.stepStarted(step);
    m_session.makeIdle(step);
    const QString what = tk::tr("the boot loader did not take the start command");
    const char jumpToZero[] = {0x04, 0x03, 0x01, 0x00, 0x00};
    m_session.download(step, QByteArrayView(jumpToZero, sizeof jumpToZero), what);
    // The empty request makes the boot loader leave; a device that is already gone when it
    // would answer has done what was asked.
    try {
        m_session.download(step, {}, what);
    } catch (const BootloaderError &error) {
        if (error.usbStatus() != UsbStatus::NoDevice)
            throw;
    }
}

BootloaderClient::Memory BootloaderClient::flash() const
{
    return {kUnitFlash, m_target.applicationBytes, m_target.flashPageBytes};
}

BootloaderClient::Memory BootloaderClient::eeprom() const
{
    return {kUnitEeprom, m_target.eepromBytes, m_target.eepromPageBytes};
}

QList<MemoryBlock> BootloaderClient::blocksFor(BootloaderStep step, const Memory &memory,
                                               const MemoryImage &image) const
{
    if (image.isEmpty())
        throw BootloaderError(step, tk::tr("the image holds no data"), UsbStatus::Ok);
    if (image.end() > memory.bytes)
        throw BootloaderError(
            step,
            tk::tr("the image ends at 0x%1, beyond the memory's end at 0x%2")
                .arg(hexAddress(quint32(std::min<quint64>(image.end(), 0xFFFFFFFF))),
                     hexAddress(memory.bytes)),
            UsbStatus::Ok);
    return image.pageBlocks(memory.pageBytes, kMaxTransferBytes);
}

void BootloaderClient::write(BootloaderStep step, const Memory &memory, const MemoryImage &image)
{
    forEachBlock(step, memory, image, [this, step](const MemoryBlock &block) {
        m_session.command(
            step, writeRequest(block),
            tk::tr("the block at address 0x%1 was not written").arg(hexAddress(block.address)));
    });
}

void BootloaderClient::verify(BootloaderStep step, const Memory &memory, const MemoryImage &image)
{
    forEachBlock(step, memory, image, [this, step](const MemoryBlock &block) {
        const quint32 last = block.address + quint32(block.bytes.size()) - 1;
        const QString what =
            tk::tr("the block at address 0x%1 could not be read").arg(hexAddress(block.address));
        m_session.download(step, rangeCommand(0x03, 0x00, block.address, last), what);
        const QByteArray read = m_session.upload(step, int(block.bytes.size()), what);
        const auto [expected, found] =
            std::mismatch(block.bytes.begin(), block.bytes.end(), read.begin());
        if (expected == block.bytes.end())
            return;
        const auto offset = quint32(expected - block.bytes.begin());
        throw BootloaderError(step,
                              tk::tr("the memory differs from the image at address 0x%1 "
                                     "(0x%2 read, 0x%3 written)")
                                  .arg(hexAddress(block.address + offset))
                                  .arg(quint8(*found), 2, 16, QLatin1Char('0'))
                                  .arg(quint8(*expected), 2, 16, QLatin1Char('0')),
                              UsbStatus::Ok, dfu::kStatusErrVerify);
    });
}

void BootloaderClient::forEachBlock(BootloaderStep step, const Memory &memory,
                                    const MemoryImage &image,
                                    const std::function<void(const MemoryBlock &)> &transfer)
{
    const QList<MemoryBlock> blocks = blocksFor(step, memory, image);
    begin(step, memory.unit);
    qint64 total = 0;
    for (const MemoryBlock &block : blocks)
        total += block.bytes.size();
    qint64 done = 0;
    progress(done, total);
    for (const MemoryBlock &block : blocks) {
        selectPageOf(step, block.address);
        transfer(block);
        done += block.bytes.size();
        progress(done, total);
    }
}

void BootloaderClient::begin(BootloaderStep step, quint8 unit)
{
    if (m_progress.stepStarted)
        m_progress.stepStarted(step);
    m_session.makeIdle(step);
    const char select[] = {0x06, 0x03, 0x00, char(unit)};
    m_session.command(step, QByteArrayView(select, sizeof select),
                      tk::tr("the boot loader did not select the memory"));
    m_page = -1;
}

void BootloaderClient::selectPageOf(BootloaderStep step, quint32 address)
{
    const int page = int(address / kPageSpan);
    if (page == m_page)
        return;
    const char select[] = {0x06, 0x03, 0x01, char(page >> 8), char(page & 0xFF)};
    m_session.command(step, QByteArrayView(select, sizeof select),
                      tk::tr("the boot loader did not select the 64 KiB page %1").arg(page));
    m_page = page;
}

void BootloaderClient::progress(qint64 done, qint64 total) const
{
    if (m_progress.bytesDone)
        m_progress.bytesDone(done, total);
}
