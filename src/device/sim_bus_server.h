// The simulated USB bus: simulators announce the devices they play, so the program finds
// their pseudo-terminals as it finds real ports. It listens on a local (Unix-domain) socket;
// every client sends lines
//     add VID PID PORT [BUSPATH]
//     remove VID PID PORT [BUSPATH]
// VID and PID four hex digits, PORT a device path or "-" for a device without a serial port
// (a boot loader), BUSPATH the USB bus path (1-2.3) a device without a serial number shows
// as its instance, as udev's does. A malformed line is logged and skipped; a client that sends more
// than kMaxLineLength bytes without a line end is dropped. When a client goes away, the devices it
// announced are removed, as if unplugged.
#pragma once

#include "device/usb_device_info.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class QIODevice;

// One line of the bus, without its line end.
struct BusAnnouncement {
    bool added = false; // "add"; else "remove"
    UsbDeviceInfo device;
};
// Empty when the line is malformed.
std::optional<BusAnnouncement> parseBusLine(const QByteArray &line);

class SimBusServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxLineLength = 1024;
    // The environment variable naming the socket's path.
    static constexpr char kEnvironmentVariable[] = "TKMOBIL_SIM_BUS";

    explicit SimBusServer(QObject *parent = nullptr);
    ~SimBusServer() override;

    // Listens at path (a stale socket file there is replaced); false when that fails.
    bool listen(const QString &path);
    QString path() const;

    // The devices announced and not removed, in the order they arrived.
    QList<UsbDeviceInfo> presentDevices() const;

Q_SIGNALS:
    void arrived(const UsbDeviceInfo &device);
    void removed(const UsbDeviceInfo &device);

private:
    struct Announced {
        UsbDeviceInfo info;
        QIODevice *client;
    };

    void accept(QIODevice *client);
    void readLines(QIODevice *client);
    void handleLine(QIODevice *client, const QByteArray &line);
    void clientGone(QIODevice *client);
    void add(QIODevice *client, const UsbDeviceInfo &device);
    void remove(const UsbDeviceInfo &device);

    QString m_path;
    QList<Announced> m_present;
    // Declared last, so destroyed first: its clients go while what they announced is here.
    std::unique_ptr<QObject> m_server;
};
