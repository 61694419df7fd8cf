// The built-in client of the XMEGA USB boot loader (Atmel's DFU/FLIP protocol, version 2):
// commands travel in DFU DNLOAD requests, read data comes back by UPLOAD, and every
// command is judged by the GETSTATUS that follows it.
//
// Steps, each a call of its own, in the order a firmware update takes them:
//   eraseApplication   chip erase (04 00 FF), then GETSTATUS until the boot loader is no
//                      longer busy, at most kEraseTimeoutMs
//   writeFlash         select flash (06 03 00 00) and the 64 KiB page (06 03 01 ..), then
//                      each block of whole flash pages (at most 1 KiB) as 01 00 start end +
//                      data + DFU suffix, and GETSTATUS
//   verifyFlash        the same blocks read back (03 00 start end, UPLOAD) and compared
//   writeEeprom /      as for flash, with the EEPROM selected (06 03 00 01) and its pages
//   verifyEeprom
//   startApplication   jump to address 0 (04 03 01 00 00), then an empty DNLOAD, which
//                      makes the boot loader leave; the device may vanish while it answers
// Every transfer has the pipe's timeout. Progress is bytes done of the step's bytes total;
// a failure throws BootloaderError naming the step, the block and the USB status.
#pragma once

#include "app/clock.h"
#include "firmware/bootloader/bootloader_error.h"
#include "firmware/bootloader/bootloader_target.h"
#include "firmware/bootloader/dfu_session.h"
#include "firmware/bootloader/memory_image.h"

#include <functional>

struct BootloaderProgress {
    std::function<void(BootloaderStep step)> stepStarted;
    std::function<void(qint64 done, qint64 total)> bytesDone;
};

class BootloaderClient
{
public:
    static constexpr int kEraseTimeoutMs = 20000;
    // The boot loader takes at most this much data in one request.
    static constexpr quint32 kMaxTransferBytes = 1024;

    // pipe and target outlive the client. The erase's polls wait and keep its deadline on
    // clock.
    BootloaderClient(UsbControlPipe &pipe, const BootloaderTarget &target,
                     BootloaderProgress progress = {}, Clock clock = Clock::steady());

    void eraseApplication();
    void writeFlash(const MemoryImage &image);
    void verifyFlash(const MemoryImage &image);
    void writeEeprom(const MemoryImage &image);
    void verifyEeprom(const MemoryImage &image);
    void startApplication();

private:
    struct Memory {
        quint8 unit;
        quint32 bytes;
        quint32 pageBytes;
    };

    Memory flash() const;
    Memory eeprom() const;
    void write(BootloaderStep step, const Memory &memory, const MemoryImage &image);
    void verify(BootloaderStep step, const Memory &memory, const MemoryImage &image);
    // The image's page blocks in order, each in its 64 KiB page, with the step's progress.
    void forEachBlock(BootloaderStep step, const Memory &memory, const MemoryImage &image,
                      const std::function<void(const MemoryBlock &)> &transfer);
    QList<MemoryBlock> blocksFor(BootloaderStep step, const Memory &memory,
                                 const MemoryImage &image) const;
    void begin(BootloaderStep step, quint8 unit);
    void selectPageOf(BootloaderStep step, quint32 address);
    void progress(qint64 done, qint64 total) const;

    DfuSession m_session;
    const BootloaderTarget &m_target;
    BootloaderProgress m_progress;
    Clock m_clock;
    int m_page = -1; // the selected 64 KiB page, -1 when unknown
};
