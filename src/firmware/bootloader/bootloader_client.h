// The built-in client of the XMEGA USB boot loader (Atmel's DFU/FLIP protocol, version 2):
// commands travel in DFU DNLOAD requests, read data comes back by UPLOAD, and every write
// is judged by the GETSTATUS that follows it.
//
// writeFirmware is an update that a power cut, a crash or a pulled cable may end at any
// point without leaving a half image that starts. The boot loader starts the application
// at reset unless the first flash word reads 0xFFFF, and its chip erase takes the EEPROM
// (the device's settings and pairings) with it. So it never erases the chip (each write
// erases the pages it writes), and the order is:
//   0. the images are checked against this boot loader's memories before any transfer;
//   1. the first flash page (the vector page) is written blank (0xFF): from here on the
//      boot loader keeps the device until the update is finished;
//   2. the other pages, each block (at most kMaxTransferBytes, whole pages, within one
//      64 KiB page) written and read back;
//   3. the EEPROM, only when an image is given, in blocks of kMaxEepromTransferBytes (the
//      64 KiB parts write it byte by byte inside the request, about 11.7 ms a byte), each
//      read back;
//   4. the first page's own content, written and read back: the image is whole only now;
//   5. startApplication: jump to address 0 (04 03 01 00 00), then an empty DNLOAD, after
//      whose status stage the boot loader resets; the device may vanish while it answers.
// A stop asked for (stopRequested) is honoured between two transfers up to step 4, never
// inside one: the run ends with BootloaderError::stopped() and the first page blank.
// Progress is bytes done of the step's bytes total; a failure throws BootloaderError naming
// the step, the block and the USB status.
#pragma once

#include "firmware/bootloader/bootloader_error.h"
#include "firmware/bootloader/bootloader_target.h"
#include "firmware/bootloader/dfu_session.h"
#include "firmware/bootloader/memory_image.h"

#include <functional>

struct BootloaderProgress {
    std::function<void(BootloaderStep step)> stepStarted;
    std::function<void(qint64 done, qint64 total)> bytesDone;
};

// Why the images do not fit target (translated), or empty when they do: an empty image, data
// beyond the application section or the EEPROM, or a first word the boot loader would take
// for an empty flash. eeprom may be nullptr.
QString imageFitProblem(const BootloaderTarget &target, const MemoryImage &flash,
                        const MemoryImage *eeprom);

class BootloaderClient
{
public:
    // The boot loader takes at most this much data in one request.
    static constexpr quint32 kMaxTransferBytes = 1024;
    // 256 EEPROM bytes take 3 s on the 64 KiB parts, well within a transfer's time limit.
    static constexpr quint32 kMaxEepromTransferBytes = 256;

    using StopRequested = std::function<bool()>;

    // pipe and target outlive the client.
    BootloaderClient(UsbControlPipe &pipe, const BootloaderTarget &target,
                     BootloaderProgress progress = {}, StopRequested stopRequested = {});

    // Steps 0 to 4 above; eeprom may be nullptr (the EEPROM is then left as it is).
    void writeFirmware(const MemoryImage &flash, const MemoryImage *eeprom);
    void startApplication();

private:
    struct Memory {
        quint8 unit;
        quint32 pageBytes;
        quint32 chunkBytes;
    };

    Memory flashMemory() const;
    Memory eepromMemory() const;
    void clearFirstPage();
    void writeBlocks(BootloaderStep step, const Memory &memory, const QList<MemoryBlock> &blocks);
    void writeBlock(BootloaderStep step, const Memory &memory, const MemoryBlock &block);
    void readBack(BootloaderStep step, const MemoryBlock &block);
    void beginStep(BootloaderStep step);
    void select(BootloaderStep step, quint8 unit, quint32 address);
    void stopIfAsked(BootloaderStep step) const;
    void progress(qint64 done, qint64 total) const;

    DfuSession m_session;
    const BootloaderTarget &m_target;
    BootloaderProgress m_progress;
    StopRequested m_stopRequested;
    bool m_idle = false;
    int m_unit = -1; // the selected memory, -1 when unknown
    int m_page = -1; // the selected 64 KiB page, -1 when unknown
};
