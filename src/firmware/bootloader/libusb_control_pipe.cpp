#include "firmware/bootloader/libusb_control_pipe.h"

#include "app/translate.h"
#include "app/udev_rules.h"
#include "firmware/bootloader/bootloader_error.h"

#include <QFile>
#include <libusb.h>
#include <optional>

namespace
{

constexpr int kInterface = 0;
// bmRequestType of the DFU class requests: class, interface, out or in.
constexpr quint8 kClassInterfaceOut = 0x21;
constexpr quint8 kClassInterfaceIn = 0xA1;

UsbStatus statusOf(int result)
{
    switch (result) {
    case LIBUSB_SUCCESS:
        return UsbStatus::Ok;
    case LIBUSB_ERROR_PIPE:
        return UsbStatus::Stall;
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbStatus::NoDevice;
    case LIBUSB_ERROR_TIMEOUT:
        return UsbStatus::Timeout;
    case LIBUSB_ERROR_ACCESS:
        return UsbStatus::AccessDenied;
    case LIBUSB_ERROR_NOT_FOUND:
        return UsbStatus::NotFound;
    default:
        return result >= 0 ? UsbStatus::Ok : UsbStatus::Failed;
    }
}

QString deviceName(const BootloaderTarget &target)
{
    return QStringLiteral("%1 (USB %2:%3)")
        .arg(target.name)
        .arg(target.vendorId, 4, 16, QLatin1Char('0'))
        .arg(target.productId, 4, 16, QLatin1Char('0'));
}

[[noreturn]] void openFailed(const BootloaderTarget &target, int result)
{
    const UsbStatus usb = statusOf(result);
    const QString detail =
        usb == UsbStatus::AccessDenied
            ? bootloaderAccessDeniedMessage(deviceName(target))
            : tk::tr("the boot loader %1 cannot be opened").arg(deviceName(target));
    throw BootloaderError(BootloaderStep::Open, detail, usb);
}

// The bus number and address sysfs gives the USB device at busPath; nullopt when there is
// none (the file system under /sys/bus/usb/devices, as umockdev may replace it).
std::optional<std::pair<int, int>> busAddressOf(const QString &busPath)
{
    const QString folder = QStringLiteral("/sys/bus/usb/devices/") + busPath + QLatin1Char('/');
    const auto number = [&folder](const char *name) {
        QFile file(folder + QLatin1String(name));
        bool ok = false;
        const int value = file.open(QIODevice::ReadOnly)
                              ? QString::fromLatin1(file.readAll()).trimmed().toInt(&ok)
                              : 0;
        return ok ? value : -1;
    };
    const int bus = number("busnum");
    const int address = number("devnum");
    if (bus < 0 || address < 0)
        return std::nullopt;
    return std::pair{bus, address};
}

// The device on the bus with the target's ids (at busPath when given), opened; the error
// code when none is, LIBUSB_ERROR_OVERFLOW when more than one would do.
libusb_device_handle *openMatching(libusb_context *context, const BootloaderTarget &target,
                                   const QString &busPath, int &result)
{
    std::optional<std::pair<int, int>> wanted;
    if (!busPath.isEmpty()) {
        wanted = busAddressOf(busPath);
        if (!wanted) {
            result = LIBUSB_ERROR_NOT_FOUND;
            return nullptr;
        }
    }
    libusb_device **devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    result = count < 0 ? int(count) : LIBUSB_ERROR_NOT_FOUND;
    libusb_device *match = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(devices[i], &descriptor) != 0 ||
            descriptor.idVendor != target.vendorId || descriptor.idProduct != target.productId)
            continue;
        if (wanted && (libusb_get_bus_number(devices[i]) != wanted->first ||
                       libusb_get_device_address(devices[i]) != wanted->second))
            continue;
        if (match) {
            result = LIBUSB_ERROR_OVERFLOW;
            match = nullptr;
            break;
        }
        match = devices[i];
    }
    libusb_device_handle *handle = nullptr;
    if (match)
        result = libusb_open(match, &handle);
    if (devices)
        libusb_free_device_list(devices, 1);
    return handle;
}

} // namespace

QString bootloaderAccessDeniedMessage(const QString &deviceName)
{
    return tk::tr("you have no permission to use the boot loader %1.").arg(deviceName) +
           QLatin1Char(' ') + udevRulesInstructions();
}

std::unique_ptr<LibusbControlPipe> LibusbControlPipe::open(const BootloaderTarget &target,
                                                           const QString &busPath)
{
    libusb_context *context = nullptr;
    int result = libusb_init(&context);
    if (result != 0)
        openFailed(target, result);
    libusb_device_handle *handle = openMatching(context, target, busPath, result);
    if (handle) {
        libusb_set_auto_detach_kernel_driver(handle, 1);
        result = libusb_claim_interface(handle, kInterface);
        if (result == 0)
            return std::unique_ptr<LibusbControlPipe>(new LibusbControlPipe(context, handle));
        libusb_close(handle);
    }
    libusb_exit(context);
    if (result == LIBUSB_ERROR_NOT_FOUND)
        throw BootloaderError(BootloaderStep::Open,
                              busPath.isEmpty()
                                  ? tk::tr("no boot loader %1 is connected").arg(deviceName(target))
                                  : tk::tr("no boot loader %1 is connected at USB port %2")
                                        .arg(deviceName(target), busPath),
                              UsbStatus::NotFound);
    if (result == LIBUSB_ERROR_OVERFLOW)
        throw BootloaderError(BootloaderStep::Open,
                              tk::tr("several boot loaders %1 are connected; the one to write "
                                     "must be named by its USB port")
                                  .arg(deviceName(target)),
                              UsbStatus::NotFound);
    openFailed(target, result);
}

LibusbControlPipe::LibusbControlPipe(libusb_context *context, libusb_device_handle *handle)
    : m_context(context), m_handle(handle)
{
}

LibusbControlPipe::~LibusbControlPipe()
{
    libusb_release_interface(m_handle, kInterface);
    libusb_close(m_handle);
    libusb_exit(m_context);
}

UsbStatus LibusbControlPipe::controlOut(quint8 request, quint16 value, QByteArrayView data)
{
    // libusb takes a non-const buffer but only reads it for an OUT transfer.
    auto *bytes = reinterpret_cast<unsigned char *>(const_cast<char *>(data.data()));
    const int result =
        libusb_control_transfer(m_handle, kClassInterfaceOut, request, value, kInterface, bytes,
                                quint16(data.size()), kTransferTimeoutMs);
    return statusOf(result);
}

UsbStatus LibusbControlPipe::controlIn(quint8 request, quint16 value, int length,
                                       QByteArray &received)
{
    received.resize(length);
    const int result = libusb_control_transfer(
        m_handle, kClassInterfaceIn, request, value, kInterface,
        reinterpret_cast<unsigned char *>(received.data()), quint16(length), kTransferTimeoutMs);
    received.resize(result >= 0 ? result : 0);
    return statusOf(result);
}
