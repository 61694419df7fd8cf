// A simulated XMEGA USB boot loader that plays the DFU/FLIP protocol at the control-pipe
// seam the way the chip maker's reference boot loader does, not the way a client would
// like it to:
//   - the chip erase (04 00 FF) blanks the application section and the whole EEPROM;
//   - a write replaces the bytes it carries (the boot loader erases each page it writes);
//   - every command leaves the state dfuIDLE; ABORT and GETSTATE are not implemented and
//     stall, as does any other unknown request;
//   - the start command (04 03 ..) takes effect with the next, empty DNLOAD: after its
//     status stage the boot loader resets and leaves the bus;
//   - at a reset or power-up the application starts unless the first flash word reads
//     0xFFFF (applicationStartsAtReset);
//   - the 64 KiB parts write the EEPROM byte by byte inside the request, kEepromByteTime64
//     a byte, before the status stage.
// It counts the time the bus and the controller would take, for benchmarks; with a time
// scale it also spends that time, scaled, inside each request. A host that gives up after
// hostTimeout sees a request that takes longer end in a timeout, though the device goes on
// to write what it was sent. Faults play what cables and power supplies do.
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
        // Power is lost at the write request of this number (from 1, flash and EEPROM
        // counted together): after it has been carried out, or half-way through it.
        std::optional<int> cutAtWrite;
        bool cutHalfWay = false;
        bool shortStatus = false; // GETSTATUS answers with 3 bytes, not 6
    };

    // Bus and controller timing for the simulated clock.
    static constexpr std::chrono::microseconds kTransferTime{1000};  // one frame per request
    static constexpr double kMicrosecondsPerByte = 1.5625;           // 10 packets of 64 per frame
    static constexpr std::chrono::microseconds kPageWriteTime{8000}; // page erase and write
    static constexpr std::chrono::microseconds kChipEraseTime{50000};
    static constexpr std::chrono::microseconds kEepromByteTime64{11700};

    explicit SimulatedBootloader(const BootloaderTarget &target);

    // A reset into the boot loader: a new session, idle, with the memories kept.
    void restart();
    // Power comes back after a cut: the boot loader runs again (restart) and the cut is
    // over. Answers whether the application would start by itself.
    bool powerUp();
    // At reset or power-up the boot loader hands over to the application unless the first
    // flash word is 0xFFFF.
    bool applicationStartsAtReset() const;

    const BootloaderTarget &target() const { return m_target; }
    Faults &faults() { return m_faults; }
    const QByteArray &flash() const { return m_flash; }
    QByteArray &flash() { return m_flash; }
    const QByteArray &eeprom() const { return m_eeprom; }
    QByteArray &eeprom() { return m_eeprom; }
    int erases() const { return m_erases; }
    // The start command was carried out: the boot loader has reset and left the bus.
    bool applicationStarted() const { return m_started; }
    bool gone() const;
    bool powerLost() const { return m_powerLost; }
    int transfers() const { return m_transfers; }
    int writes() const { return m_writes; }
    std::chrono::microseconds busTime() const;
    std::chrono::microseconds deviceTime() const { return m_deviceTime; }
    // The longest time one request kept the host waiting.
    std::chrono::microseconds longestRequest() const { return m_longestRequest; }

    // Requests that take longer than this end in a timeout for the host.
    void setHostTimeout(std::chrono::milliseconds timeout) { m_hostTimeout = timeout; }
    // Each request spends its device time multiplied by scale (0: none, the default).
    void setTimeScale(double scale) { m_timeScale = scale; }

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
    UsbStatus done();
    // Adds time to the request under way.
    void spend(std::chrono::microseconds time);
    // The request's end as the host sees it: Ok, or Timeout when it took too long.
    UsbStatus finishRequest(UsbStatus status);
    std::chrono::microseconds writeTime(quint32 address, quint32 length) const;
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
    bool m_powerLost = false;
    int m_erases = 0;
    int m_transfers = 0;
    int m_writes = 0;
    qint64 m_bytes = 0;
    std::chrono::microseconds m_deviceTime{0};
    std::chrono::microseconds m_requestTime{0};
    std::chrono::microseconds m_longestRequest{0};
    std::optional<std::chrono::milliseconds> m_hostTimeout;
    double m_timeScale = 0;
};
