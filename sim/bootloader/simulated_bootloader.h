// A simulated XMEGA USB boot loader that plays the DFU/FLIP protocol at the control-pipe
// seam: the application section and the EEPROM of its controller, the selected memory and
// 64 KiB page, the DFU state and status, and the faults a real device shows. A write
// replaces the bytes it carries; the chip erase blanks the application section and leaves
// the EEPROM. It never sleeps: it counts the time the bus and the
// controller would take instead, for benchmarks.
#pragma once

#include "firmware/bootloader/bootloader_target.h"
#include "firmware/bootloader/usb_control_pipe.h"

#include <chrono>
#include <optional>

class SimulatedBootloader final : public UsbControlPipe
{
public:
    struct Faults {
        std::optional<quint32> stallWriteAt;     // the write of the block holding it stalls
        std::optional<quint32> badStatusWriteAt; // that block's write reports badStatus
        int badStatus = 0x03;                    // errWRITE
        std::optional<quint32> corruptAt;        // the byte there keeps a wrong bit when written
        std::optional<int> goneAfterTransfers;   // the device leaves after this many transfers
        bool shortStatus = false;                // GETSTATUS answers with 3 bytes, not 6
        int eraseBusyPolls = 0;                  // GETSTATUS answers busy this often after an erase
    };

    // Bus and controller timing for the simulated clock.
    static constexpr std::chrono::microseconds kTransferTime{1000};  // one frame per request
    static constexpr double kMicrosecondsPerByte = 1.5625;           // 10 packets of 64 per frame
    static constexpr std::chrono::microseconds kPageWriteTime{8000}; // page erase and write
    static constexpr std::chrono::microseconds kChipEraseTime{50000};

    explicit SimulatedBootloader(const BootloaderTarget &target);

    // A reset into the boot loader: a new session, idle, with the memories kept.
    void restart();

    const BootloaderTarget &target() const { return m_target; }
    Faults &faults() { return m_faults; }
    const QByteArray &flash() const { return m_flash; }
    const QByteArray &eeprom() const { return m_eeprom; }
    QByteArray &eeprom() { return m_eeprom; }
    int erases() const { return m_erases; }
    bool applicationStarted() const { return m_started; }
    bool gone() const;
    int transfers() const { return m_transfers; }
    std::chrono::microseconds busTime() const;
    std::chrono::microseconds deviceTime() const { return m_deviceTime; }

    UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override;
    UsbStatus controlIn(quint8 request, quint16 value, int length, QByteArray &received) override;

private:
    UsbStatus download(QByteArrayView data);
    UsbStatus program(QByteArrayView data);
    UsbStatus read(QByteArrayView data);
    UsbStatus erase(QByteArrayView data);
    UsbStatus select(QByteArrayView data);
    UsbStatus upload(int length, QByteArray &received);
    UsbStatus refuse(int status);
    QByteArray *memory();
    quint32 addressOf(quint16 offset) const;

    const BootloaderTarget &m_target;
    Faults m_faults;
    QByteArray m_flash;
    QByteArray m_eeprom;
    int m_state;
    int m_status;
    quint8 m_unit = 0;
    quint32 m_page = 0;
    std::optional<QByteArray> m_pendingUpload;
    bool m_startPending = false;
    bool m_started = false;
    int m_erases = 0;
    int m_busyPolls = 0;
    int m_transfers = 0;
    qint64 m_bytes = 0;
    std::chrono::microseconds m_deviceTime{0};
};
