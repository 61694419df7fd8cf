// umockdev's header comes before anything of Qt (GLib's "signals").
#include <umockdev.h>

#include "usbdevfs_bootloader.h"

#include <QByteArray>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

namespace
{

// The setup packet that opens every control URB buffer; an IN transfer's data is written right
// after it, at buffer + 8.
constexpr quint8 kSetupBytes = 8;
// Bit 7 of bmRequestType is the direction and bits 5-6 are the type. For example, 0xA1 & 0x60 =
// 0x20 is a class request, and 0xA1 & 0x80 is set, so it is IN.
constexpr quint8 kDirectionIn = 0x80;
constexpr quint8 kTypeMask = 0x60;
constexpr quint8 kTypeClass = 0x20;

// Device, configuration and DFU interface descriptors (class FE, subclass 01), as the
// boot loader presents them at full speed.
QByteArray descriptors(const BootloaderTarget &target)
{
    // Descriptor words are little-endian, so product 0x2FE5 is laid out as 0xE5 then 0x2F.
    const auto low = [](quint16 word) { return quint8(word & 0xFF); };
    const auto high = [](quint16 word) { return quint8(word >> 8); };
    // clang-format off
    const quint8 bytes[] = {
        18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 64,                    // device, USB 2.0
        low(target.vendorId), high(target.vendorId),
        low(target.productId), high(target.productId),
        0x00, 0x00, 0x00, 0x00, 0x00, 0x01,                            // one configuration
        9, 0x02, 18, 0x00, 0x01, 0x01, 0x00, 0x80, 50,                 // configuration 1
        9, 0x04, 0x00, 0x00, 0x00, 0xFE, 0x01, 0x00, 0x00};            // interface 0, DFU
    // clang-format on
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

QByteArray nodeName(int devnum)
{
    // Devnum 2 gives "bus/usb/001/002". rightJustified pads but never truncates, so a devnum of
    // 1000 keeps four digits.
    return "bus/usb/001/" + QByteArray::number(devnum).rightJustified(3, '0');
}

// Builds one umockdev record: P the sysfs path, N the device node with the descriptor bytes as its
// contents, E the udev properties, A the sysfs attributes, and H a binary attribute in hex.
QByteArray testbedEntry(const BootloaderTarget &target, const QString &busPath, int devnum)
{
    const QByteArray hex = descriptors(target).toHex().toUpper();
    // Lower-case hex without padding, e.g. 0x2FE5 gives "2fe5", as the PRODUCT property and
    // idProduct both expect.
    const QByteArray product = QByteArray::number(target.productId, 16);
    const QByteArray node = nodeName(devnum);
    const QByteArray number = QByteArray::number(devnum);
    QByteArray entry = "P: /devices/pci0000:00/0000:00:14.0/usb1/" + busPath.toLatin1() + "\n";
    entry += "N: " + node + "=" + hex + "\n";
    entry += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/" + node + "\n";
    entry += "E: BUSNUM=001\nE: DEVNUM=" + number.rightJustified(3, '0') +
             "\nE: MAJOR=189\nE: MINOR=" + QByteArray::number(devnum - 1) + "\n";
    entry += "E: PRODUCT=3eb/" + product + "/0\n";
    entry +=
        "A: busnum=1\nA: devnum=" + number + "\nA: idVendor=03eb\nA: idProduct=" + product + "\n";
    entry += "A: bConfigurationValue=1\nA: speed=12\n";
    entry += "H: descriptors=" + hex + "\n";
    return entry;
}

// Reaches submit and reap through the signal's user data. The connection owns it, and freeState
// deletes it.
struct HandlerState {
    SimulatedBootloader *device;
    // Each entry holds the reference taken when the URB was resolved. FIFO order makes reaps
    // return URBs in the order they were submitted.
    std::deque<UMockdevIoctlData *> reapable; // submitted URBs, answered, not yet reaped
};

// Plays one control transfer of a URB on the simulated boot loader: the URB's status and
// length, and for an IN transfer the data after the setup packet.
void answer(SimulatedBootloader &device, usbdevfs_urb &urb, quint8 *buffer)
{
    const quint8 requestType = buffer[0];
    const quint8 request = buffer[1];
    // Setup fields are little-endian: wValue is in bytes 2-3 and wLength in bytes 6-7. wIndex in
    // bytes 4-5 is not read.
    const quint16 value = quint16(buffer[2] | buffer[3] << 8);
    const int length = buffer[6] | buffer[7] << 8;
    UsbStatus status = UsbStatus::Ok;
    int transferred = 0;
    // Any request that is not a class request gets Ok with no data.
    if ((requestType & kTypeMask) != kTypeClass) {
        // Standard requests (SET_INTERFACE and the like) need nothing of a boot loader.
    } else if (requestType & kDirectionIn) {
        QByteArray received;
        status = device.controlIn(request, value, length, received);
        // The received bytes follow the setup packet, and actual_length counts only them, not the
        // 8 setup bytes.
        std::copy(received.begin(), received.end(), buffer + kSetupBytes);
        transferred = int(received.size());
    } else {
        const QByteArrayView data(reinterpret_cast<const char *>(buffer + kSetupBytes), length);
        status = device.controlOut(request, value, data);
        // An OUT transfer reports its full wLength only when the boot loader accepts it.
        transferred = status == UsbStatus::Ok ? length : 0;
    }
    urb.actual_length = transferred;
    // Maps to the URB status codes usbdevfs gives: a stall is -EPIPE, a vanished device is
    // -ESHUTDOWN, and any other failure is -EPROTO.
    switch (status) {
    case UsbStatus::Ok:
        urb.status = 0;
        break;
    case UsbStatus::Stall:
        urb.status = -EPIPE;
        break;
    case UsbStatus::NoDevice:
        urb.status = -ESHUTDOWN;
        break;
    default:
        urb.status = -EPROTO;
        break;
    }
}

// Reads the URB from the client's memory, follows its buffer pointer, and answers the transfer at
// once. It then queues the URB for reap and completes the ioctl with 0. It returns FALSE without
// completing when client memory cannot be resolved.
gboolean submit(HandlerState &state, UMockdevIoctlClient *client)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    GError *error = nullptr;
    UMockdevIoctlData *urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
    if (!urbData) {
        g_clear_error(&error);
        return FALSE;
    }
    auto *urb = reinterpret_cast<usbdevfs_urb *>(urbData->data);
    // Only control URBs with room for a setup packet are played; everything else fails with EINVAL
    // before the buffer is touched.
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < kSetupBytes) {
        g_object_unref(urbData);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return TRUE;
    }
    if (state.device->gone()) {
        g_object_unref(urbData);
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    // buffer is a pointer field inside the URB, so resolving at its offset follows it into the
    // client's memory for buffer_length bytes.
    UMockdevIoctlData *buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                            gsize(urb->buffer_length), &error);
    if (!buffer) {
        g_clear_error(&error);
        g_object_unref(urbData);
        return FALSE;
    }
    answer(*state.device, *urb, buffer->data);
    g_object_unref(buffer);
    // The URB's reference moves into the queue and is released in reap or freeState.
    state.reapable.push_back(urbData);
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
}

// Returns the oldest answered URB. Both the blocking and the non-blocking reap get EAGAIN on an
// empty queue rather than waiting, or ENODEV once the device is gone.
gboolean reap(HandlerState &state, UMockdevIoctlClient *client)
{
    if (state.reapable.empty()) {
        umockdev_ioctl_client_complete(client, -1, state.device->gone() ? ENODEV : EAGAIN);
        return TRUE;
    }
    GError *error = nullptr;
    // The argument is the address of the client's void* slot; set_ptr makes that pointer point at
    // the reaped URB.
    UMockdevIoctlData *target = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                            0, sizeof(void *), &error);
    if (!target) {
        g_clear_error(&error);
        return FALSE;
    }
    UMockdevIoctlData *urbData = state.reapable.front();
    state.reapable.pop_front();
    umockdev_ioctl_data_set_ptr(target, 0, urbData);
    // set_ptr has taken what it needs, so the queue's reference is dropped here.
    g_object_unref(urbData);
    g_object_unref(target);
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
}

gboolean handleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer data)
{
    HandlerState &state = *static_cast<HandlerState *>(data);
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_SUBMITURB:
        return submit(state, client);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(state, client);
    case USBDEVFS_GET_CAPABILITIES: {
        GError *error = nullptr;
        UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                              0, sizeof(quint32), &error);
        if (!caps) {
            g_clear_error(&error);
            return FALSE;
        }
        *reinterpret_cast<quint32 *>(caps->data) = 0;
        g_object_unref(caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_GETDRIVER:
        umockdev_ioctl_client_complete(client, -1, ENODATA); // no kernel driver bound
        return TRUE;
    case USBDEVFS_DISCARDURB:
        umockdev_ioctl_client_complete(client, -1, EINVAL); // every URB is already done
        return TRUE;
    default:
        // Configuration, interface claims, resets: nothing to do for a simulated device.
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
}

// Runs as the connection's destroy notify. It first releases URBs that were submitted but never
// reaped, then deletes the state.
void freeState(gpointer data, GClosure *)
{
    auto *state = static_cast<HandlerState *>(data);
    for (UMockdevIoctlData *urb : state->reapable)
        g_object_unref(urb);
    delete state;
}

} // namespace

// If adding the record fails, m_problem is set and m_handler stays null, so the destructor does
// nothing.
UsbdevfsBootloader::UsbdevfsBootloader(UMockdevTestbed *testbed, SimulatedBootloader &device,
                                       const QString &busPath, int devnum)
    : m_testbed(testbed), m_node("/dev/" + nodeName(devnum))
{
    GError *error = nullptr;
    const QByteArray entry = testbedEntry(device.target(), busPath, devnum);
    if (!umockdev_testbed_add_from_string(testbed, entry.constData(), &error)) {
        m_problem = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return;
    }
    m_handler = UMOCKDEV_IOCTL_BASE(g_object_new(UMOCKDEV_TYPE_IOCTL_BASE, nullptr));
    // The HandlerState belongs to this connection from here on; freeState frees it when the
    // handler is finalized.
    g_signal_connect_data(m_handler, "handle-ioctl", G_CALLBACK(handleIoctl),
                          new HandlerState{&device, {}}, freeState, GConnectFlags(0));
    // If the attach fails, m_handler is already set, so the destructor still detaches and
    // unreferences it.
    if (!umockdev_testbed_attach_ioctl(testbed, m_node.constData(), m_handler, &error)) {
        m_problem = QString::fromUtf8(error->message);
        g_clear_error(&error);
    }
}

UsbdevfsBootloader::~UsbdevfsBootloader()
{
    if (!m_handler)
        return;
    // The handler is detached from the node before its reference is dropped.
    umockdev_testbed_detach_ioctl(m_testbed, m_node.constData(), nullptr);
    g_object_unref(m_handler);
}
