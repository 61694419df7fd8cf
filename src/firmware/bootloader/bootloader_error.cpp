#include "firmware/bootloader/bootloader_error.h"

#include "app/translate.h"

#include <array>

QString usbStatusText(UsbStatus status)
{
    switch (status) {
    case UsbStatus::Ok:
        return tk::tr("transfer complete");
    case UsbStatus::Stall:
        return tk::tr("the device refused the request (stall)");
    case UsbStatus::NoDevice:
        return tk::tr("the device has left the USB bus");
    case UsbStatus::Timeout:
        return tk::tr("the device did not answer in time");
    case UsbStatus::AccessDenied:
        return tk::tr("no permission to use the device");
    case UsbStatus::NotFound:
        return tk::tr("no such device on the USB bus");
    case UsbStatus::Failed:
        break;
    }
    return tk::tr("the USB operation failed");
}

QString bootloaderStepText(BootloaderStep step)
{
    switch (step) {
    case BootloaderStep::Check:
        return tk::tr("Checking the images");
    case BootloaderStep::Open:
        return tk::tr("Opening the boot loader");
    case BootloaderStep::ClearFirstPage:
        return tk::tr("Clearing the first flash page");
    case BootloaderStep::WriteFlash:
        return tk::tr("Writing and verifying the application");
    case BootloaderStep::WriteEeprom:
        return tk::tr("Writing and verifying the EEPROM");
    case BootloaderStep::WriteFirstPage:
        return tk::tr("Writing and verifying the first flash page");
    case BootloaderStep::Start:
        break;
    }
    return tk::tr("Starting the application");
}

QString dfu::statusName(int status)
{
    static const std::array<const char *, 16> names{
        "OK",      "errTARGET", "errFILE",    "errWRITE",     "errERASE",    "errCHECK_ERASED",
        "errPROG", "errVERIFY", "errADDRESS", "errNOTDONE",   "errFIRMWARE", "errVENDOR",
        "errUSBR", "errPOR",    "errUNKNOWN", "errSTALLEDPKT"};
    if (status >= 0 && status < int(names.size()))
        return QString::fromLatin1(names[status]);
    return QStringLiteral("0x%1").arg(status, 2, 16, QLatin1Char('0'));
}

namespace
{

QString errorText(BootloaderStep step, const QString &detail, UsbStatus usb, int dfuStatus)
{
    const QString status =
        dfuStatus == BootloaderError::kNoDfuStatus
            ? usbStatusText(usb)
            : tk::tr("%1; DFU status %2").arg(usbStatusText(usb), dfu::statusName(dfuStatus));
    return tk::tr("%1 failed: %2 (USB: %3).").arg(bootloaderStepText(step), detail, status);
}

} // namespace

BootloaderError::BootloaderError(BootloaderStep step, const QString &detail, UsbStatus usb,
                                 int dfuStatus)
    : TkError(errorText(step, detail, usb, dfuStatus)), m_step(step), m_usb(usb),
      m_dfuStatus(dfuStatus)
{
}

BootloaderError BootloaderError::stoppedBefore(BootloaderStep step)
{
    BootloaderError error(step, tk::tr("stopped on request"), UsbStatus::Ok);
    error.m_stopped = true;
    return error;
}
