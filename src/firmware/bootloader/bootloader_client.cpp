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

QString hexAddress(quint64 address)
{
    return QStringLiteral("%1")
        .arg(std::min<quint64>(address, 0xFFFFFFFF), 5, 16, QLatin1Char('0'))
        .toUpper();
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

qint64 byteCount(const QList<MemoryBlock> &blocks)
{
    qint64 total = 0;
    for (const MemoryBlock &block : blocks)
        total += block.bytes.size();
    return total;
}

// The flash blocks cut in two: the first page alone, and the rest.
std::pair<MemoryBlock, QList<MemoryBlock>> splitFirstPage(QList<MemoryBlock> blocks,
                                                          quint32 pageBytes)
{
    MemoryBlock first{0, blocks.first().bytes.first(pageBytes)};
    if (blocks.first().bytes.size() > qsizetype(pageBytes))
        blocks.first() = {pageBytes, blocks.first().bytes.sliced(pageBytes)};
    else
        blocks.removeFirst();
    return {first, blocks};
}

} // namespace

QString imageFitProblem(const BootloaderTarget &target, const MemoryImage &flash,
                        const MemoryImage *eeprom)
{
    if (flash.isEmpty())
        return tk::tr("the firmware image holds no data");
    if (flash.end() > target.applicationBytes)
        return tk::tr("the firmware image ends at 0x%1, beyond the application section of the "
                      "%2, which ends at 0x%3")
            .arg(hexAddress(flash.end()), target.name, hexAddress(target.applicationBytes));
    const QList<MemoryBlock> pages = flash.pageBlocks(target.flashPageBytes, target.flashPageBytes);
    if (pages.first().address != 0 || pages.first().bytes.startsWith("\xFF\xFF"))
        return tk::tr("the firmware image has no start vector at address 0, so the boot loader "
                      "would never start it");
    if (eeprom && eeprom->isEmpty())
        return tk::tr("the EEPROM image holds no data");
    if (eeprom && eeprom->end() > target.eepromBytes)
        return tk::tr("the EEPROM image ends at 0x%1, beyond the EEPROM of the %2, which ends "
                      "at 0x%3")
            .arg(hexAddress(eeprom->end()), target.name, hexAddress(target.eepromBytes));
    return {};
}

BootloaderClient::BootloaderClient(UsbControlPipe &pipe, const BootloaderTarget &target,
                                   BootloaderProgress progress, StopRequested stopRequested)
    : m_session(pipe), m_target(target), m_progress(std::move(progress)),
      m_stopRequested(std::move(stopRequested))
{
}

void BootloaderClient::writeFirmware(const MemoryImage &flash, const MemoryImage *eeprom)
{
    const QString problem = imageFitProblem(m_target, flash, eeprom);
    if (!problem.isEmpty())
        throw BootloaderError(BootloaderStep::Check, problem, UsbStatus::Ok);
    const Memory flashMem = flashMemory();
    const auto [firstPage, otherBlocks] = splitFirstPage(
        flash.pageBlocks(flashMem.pageBytes, flashMem.chunkBytes), flashMem.pageBytes);

    stopIfAsked(BootloaderStep::ClearFirstPage);
    clearFirstPage();
    writeBlocks(BootloaderStep::WriteFlash, flashMem, otherBlocks);
    if (eeprom) {
        const Memory eepromMem = eepromMemory();
        writeBlocks(BootloaderStep::WriteEeprom, eepromMem,
                    eeprom->pageBlocks(eepromMem.pageBytes, eepromMem.chunkBytes));
    }
    writeBlocks(BootloaderStep::WriteFirstPage, flashMem, {firstPage});
}

void BootloaderClient::startApplication()
{
    const BootloaderStep step = BootloaderStep::Start;
    beginStep(step);
    const QString what = tk::tr("the boot loader did not take the start command");
    const char jumpToZero[] = {0x04, 0x03, 0x01, 0x00, 0x00};
    m_session.download(step, QByteArrayView(jumpToZero, sizeof jumpToZero), what);
    // The empty request makes the boot loader reset; a device that is already gone when
    // it would answer has done what was asked.
    try {
        m_session.download(step, {}, what);
    } catch (const BootloaderError &error) {
        if (error.usbStatus() != UsbStatus::NoDevice)
            throw;
    }
}

BootloaderClient::Memory BootloaderClient::flashMemory() const
{
    return {kUnitFlash, m_target.flashPageBytes, kMaxTransferBytes};
}

BootloaderClient::Memory BootloaderClient::eepromMemory() const
{
    return {kUnitEeprom, m_target.eepromPageBytes, kMaxEepromTransferBytes};
}

void BootloaderClient::clearFirstPage()
{
    const BootloaderStep step = BootloaderStep::ClearFirstPage;
    beginStep(step);
    const MemoryBlock blank{0, QByteArray(qsizetype(m_target.flashPageBytes), '\xFF')};
    progress(0, blank.bytes.size());
    select(step, kUnitFlash, 0);
    m_session.command(step, writeRequest(blank), tk::tr("the first flash page was not cleared"));
    progress(blank.bytes.size(), blank.bytes.size());
}

void BootloaderClient::writeBlocks(BootloaderStep step, const Memory &memory,
                                   const QList<MemoryBlock> &blocks)
{
    beginStep(step);
    const qint64 total = byteCount(blocks);
    qint64 done = 0;
    progress(done, total);
    for (const MemoryBlock &block : blocks) {
        stopIfAsked(step);
        writeBlock(step, memory, block);
        done += block.bytes.size();
        progress(done, total);
    }
}

void BootloaderClient::writeBlock(BootloaderStep step, const Memory &memory,
                                  const MemoryBlock &block)
{
    select(step, memory.unit, block.address);
    m_session.command(
        step, writeRequest(block),
        tk::tr("the block at address 0x%1 was not written").arg(hexAddress(block.address)));
    readBack(step, block);
}

void BootloaderClient::readBack(BootloaderStep step, const MemoryBlock &block)
{
    const quint32 last = block.address + quint32(block.bytes.size()) - 1;
    const QString what =
        tk::tr("the block at address 0x%1 could not be read").arg(hexAddress(block.address));
    m_session.download(step, rangeCommand(0x03, 0x00, block.address % kPageSpan, last % kPageSpan),
                       what);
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
}

void BootloaderClient::beginStep(BootloaderStep step)
{
    if (m_progress.stepStarted)
        m_progress.stepStarted(step);
    if (!m_idle) {
        m_session.makeIdle(step);
        m_idle = true;
    }
}

void BootloaderClient::select(BootloaderStep step, quint8 unit, quint32 address)
{
    if (m_unit != unit) {
        const char memory[] = {0x06, 0x03, 0x00, char(unit)};
        m_session.command(step, QByteArrayView(memory, sizeof memory),
                          tk::tr("the boot loader did not select the memory"));
        m_unit = unit;
        m_page = -1;
    }
    const int page = int(address / kPageSpan);
    if (page == m_page)
        return;
    const char select[] = {0x06, 0x03, 0x01, char(page >> 8), char(page & 0xFF)};
    m_session.command(step, QByteArrayView(select, sizeof select),
                      tk::tr("the boot loader did not select the 64 KiB page %1").arg(page));
    m_page = page;
}

void BootloaderClient::stopIfAsked(BootloaderStep step) const
{
    if (m_stopRequested && m_stopRequested())
        throw BootloaderError::stoppedBefore(step);
}

void BootloaderClient::progress(qint64 done, qint64 total) const
{
    if (m_progress.bytesDone)
        m_progress.bytesDone(done, total);
}
