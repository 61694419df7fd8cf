// The class requests of USB DFU 1.1 on one boot-loader interface, as the XMEGA boot loader
// implements them: DNLOAD and UPLOAD with their block counter, GETSTATUS and CLRSTATUS.
// ABORT and GETSTATE are not implemented there (they stall), and every command leaves the
// boot loader in dfuIDLE, so only dfuERROR needs clearing. A failed transfer becomes a
// BootloaderError for the step in hand; after a stall the boot loader's status is read into
// the error and cleared, so the next request finds it idle.
#pragma once

#include "firmware/bootloader/bootloader_error.h"
#include "firmware/bootloader/usb_control_pipe.h"

namespace dfu
{
constexpr quint8 kRequestDownload = 1;
constexpr quint8 kRequestUpload = 2;
constexpr quint8 kRequestGetStatus = 3;
constexpr quint8 kRequestClearStatus = 4;

constexpr int kStateIdle = 2;
constexpr int kStateError = 10;

constexpr int kStatusReplyBytes = 6;
} // namespace dfu

struct DfuStatus {
    int status = dfu::kStatusOk;
    int state = dfu::kStateIdle;
    quint32 pollTimeoutMs = 0;
};

class DfuSession
{
public:
    explicit DfuSession(UsbControlPipe &pipe) : m_pipe(pipe) {}

    void download(BootloaderStep step, QByteArrayView payload, const QString &what);
    // Exactly length bytes, or an error.
    QByteArray upload(BootloaderStep step, int length, const QString &what);
    DfuStatus status(BootloaderStep step);
    // DNLOAD, then GETSTATUS: an error unless the boot loader reports OK.
    void command(BootloaderStep step, QByteArrayView payload, const QString &what);
    // Clears an error an earlier run left behind.
    void makeIdle(BootloaderStep step);

private:
    [[noreturn]] void transferFailed(BootloaderStep step, const QString &what, UsbStatus usb);
    void request(BootloaderStep step, quint8 request, const QString &what);

    UsbControlPipe &m_pipe;
    quint16 m_block = 0;
};
