// What went wrong in a boot-loader run: the step, the USB status of the failed transfer and
// a DFU status code where one applies: the boot loader's answer, or errVERIFY when the
// memory read back differs from the image. The text says all three.
#pragma once

#include "app/tk_error.h"
#include "firmware/bootloader/usb_control_pipe.h"

// The steps of an update through the built-in client, in the order it takes them.
enum class BootloaderStep {
    Check,          // the images against the boot loader's memories, before any transfer
    Open,           // the boot loader's USB device
    ClearFirstPage, // the first flash page written blank
    WriteFlash,     // the other pages, each read back
    WriteEeprom,    // the EEPROM, each block read back
    WriteFirstPage, // the first page's own content, read back
    Start,
};

// The step as a readable line for the flash monitor ("Erasing the application section").
QString bootloaderStepText(BootloaderStep step);

// DFU status codes of the boot loader's GETSTATUS answer.
namespace dfu
{
constexpr int kStatusOk = 0x00;
constexpr int kStatusErrWrite = 0x03;
constexpr int kStatusErrCheckErased = 0x05;
constexpr int kStatusErrVerify = 0x07;
constexpr int kStatusErrAddress = 0x08;
constexpr int kStatusErrNotDone = 0x09;
constexpr int kStatusErrStalledPacket = 0x0F;
// The status code's name as USB DFU 1.1 gives it ("errWRITE").
QString statusName(int status);
} // namespace dfu

class BootloaderError : public TkError
{
public:
    static constexpr int kNoDfuStatus = -1;

    // The run ended on request between two transfers, before step was done.
    static BootloaderError stoppedBefore(BootloaderStep step);

    // detail: what happened, translated; usb: the transfer's end; dfuStatus: a DFU status
    // code, or kNoDfuStatus.
    BootloaderError(BootloaderStep step, const QString &detail, UsbStatus usb,
                    int dfuStatus = kNoDfuStatus);

    BootloaderStep step() const noexcept { return m_step; }
    UsbStatus usbStatus() const noexcept { return m_usb; }
    int dfuStatus() const noexcept { return m_dfuStatus; }
    bool stopped() const noexcept { return m_stopped; }

private:
    BootloaderStep m_step;
    UsbStatus m_usb;
    int m_dfuStatus;
    bool m_stopped = false;
};
