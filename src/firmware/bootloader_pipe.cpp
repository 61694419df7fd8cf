#include "firmware/bootloader_pipe.h"

#include "app/network_access.h"
#include "app/translate.h"
#include "firmware/bootloader/bootloader_error.h"
#include "firmware/bootloader/libusb_control_pipe.h"
#include "firmware/bootloader/usb_status_words.h"

#include <QIODevice>

namespace
{

constexpr char kControlVariable[] = "TKMOBIL_SIM_CONTROL";

[[noreturn]] void notThere(const BootloaderTarget &target)
{
    throw BootloaderError(BootloaderStep::Open,
                          tk::tr("no boot loader %1 is connected").arg(target.name),
                          UsbStatus::NotFound);
}

} // namespace

std::unique_ptr<UsbControlPipe> openBootloaderPipe(const BootloaderTarget &target,
                                                   const QString &busPath)
{
    const QString control = qEnvironmentVariable(kControlVariable);
    if (!control.isEmpty())
        return SimulatorControlPipe::open(control, target);
    return LibusbControlPipe::open(target, busPath);
}

std::unique_ptr<SimulatorControlPipe> SimulatorControlPipe::open(const QString &path,
                                                                 const BootloaderTarget &target)
{
    std::unique_ptr<QIODevice> socket = networkAccess().connectLocal(path, kTransferTimeoutMs);
    if (!socket)
        notThere(target);
    std::unique_ptr<SimulatorControlPipe> pipe(new SimulatorControlPipe(std::move(socket)));
    // The simulator names the controller whose boot loader it plays, or "none".
    if (QString::fromLatin1(pipe->ask("target")).compare(target.name, Qt::CaseInsensitive) != 0)
        notThere(target);
    return pipe;
}

SimulatorControlPipe::SimulatorControlPipe(std::unique_ptr<QIODevice> socket)
    : m_socket(std::move(socket))
{
}

SimulatorControlPipe::~SimulatorControlPipe() = default;

QByteArray SimulatorControlPipe::ask(const QByteArray &request)
{
    m_socket->write(request + '\n');
    if (!m_socket->waitForBytesWritten(kTransferTimeoutMs))
        return {};
    while (!m_socket->canReadLine())
        if (!m_socket->waitForReadyRead(kTransferTimeoutMs))
            return {};
    return m_socket->readLine().trimmed();
}

UsbStatus SimulatorControlPipe::controlOut(quint8 request, quint16 value, QByteArrayView data)
{
    QByteArray line = "out " + QByteArray::number(request) + ' ' + QByteArray::number(value);
    if (!data.isEmpty())
        line += ' ' + data.toByteArray().toHex();
    const QByteArray reply = ask(line);
    if (reply.isEmpty())
        return UsbStatus::NoDevice;
    return usbwords::status(reply).value_or(UsbStatus::Failed);
}

UsbStatus SimulatorControlPipe::controlIn(quint8 request, quint16 value, int length,
                                          QByteArray &received)
{
    received.clear();
    const QByteArray reply = ask("in " + QByteArray::number(request) + ' ' +
                                 QByteArray::number(value) + ' ' + QByteArray::number(length));
    if (reply.isEmpty())
        return UsbStatus::NoDevice;
    const QList<QByteArray> words = reply.split(' ');
    const UsbStatus status = usbwords::status(words.first()).value_or(UsbStatus::Failed);
    if (status == UsbStatus::Ok && words.size() > 1)
        received = QByteArray::fromHex(words.at(1)).left(length);
    return status;
}
