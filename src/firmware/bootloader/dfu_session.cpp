#include "firmware/bootloader/dfu_session.h"

#include "app/translate.h"

void DfuSession::download(BootloaderStep step, QByteArrayView payload, const QString &what)
{
    const UsbStatus usb = m_pipe.controlOut(dfu::kRequestDownload, m_block++, payload);
    if (usb != UsbStatus::Ok)
        transferFailed(step, what, usb);
}

QByteArray DfuSession::upload(BootloaderStep step, int length, const QString &what)
{
    QByteArray received;
    const UsbStatus usb = m_pipe.controlIn(dfu::kRequestUpload, m_block++, length, received);
    if (usb != UsbStatus::Ok)
        transferFailed(step, what, usb);
    if (received.size() != length)
        throw BootloaderError(
            step, tk::tr("%1: %2 of %3 bytes arrived").arg(what).arg(received.size()).arg(length),
            usb);
    return received;
}

DfuStatus DfuSession::status(BootloaderStep step)
{
    QByteArray reply;
    const UsbStatus usb =
        m_pipe.controlIn(dfu::kRequestGetStatus, 0, dfu::kStatusReplyBytes, reply);
    if (usb != UsbStatus::Ok)
        throw BootloaderError(step, tk::tr("the boot loader's status could not be read"), usb);
    if (reply.size() != dfu::kStatusReplyBytes)
        throw BootloaderError(step,
                              tk::tr("the boot loader's status answer has %1 bytes instead of %2")
                                  .arg(reply.size())
                                  .arg(dfu::kStatusReplyBytes),
                              usb);
    const auto byte = [&reply](int i) { return quint32(quint8(reply.at(i))); };
    return {int(byte(0)), int(byte(4)), byte(1) | byte(2) << 8 | byte(3) << 16};
}

void DfuSession::command(BootloaderStep step, QByteArrayView payload, const QString &what)
{
    download(step, payload, what);
    const DfuStatus answer = status(step);
    if (answer.status == dfu::kStatusOk)
        return;
    if (answer.state == dfu::kStateError)
        request(step, dfu::kRequestClearStatus, what);
    throw BootloaderError(step, what, UsbStatus::Ok, answer.status);
}

void DfuSession::makeIdle(BootloaderStep step)
{
    const QString what = tk::tr("the boot loader could not be made ready");
    const DfuStatus answer = status(step);
    if (answer.state == dfu::kStateError || answer.status != dfu::kStatusOk)
        request(step, dfu::kRequestClearStatus, what);
}

void DfuSession::request(BootloaderStep step, quint8 request, const QString &what)
{
    const UsbStatus usb = m_pipe.controlOut(request, 0, {});
    if (usb != UsbStatus::Ok)
        throw BootloaderError(step, what, usb);
}

void DfuSession::transferFailed(BootloaderStep step, const QString &what, UsbStatus usb)
{
    // A stall leaves the boot loader in dfuERROR with the reason in its status.
    int dfuStatus = BootloaderError::kNoDfuStatus;
    if (usb == UsbStatus::Stall) {
        QByteArray reply;
        if (m_pipe.controlIn(dfu::kRequestGetStatus, 0, dfu::kStatusReplyBytes, reply) ==
                UsbStatus::Ok &&
            reply.size() == dfu::kStatusReplyBytes)
            dfuStatus = quint8(reply.at(0));
        m_pipe.controlOut(dfu::kRequestClearStatus, 0, {});
    }
    throw BootloaderError(step, what, usb, dfuStatus);
}
