// The simulator's side of the simulated USB bus: announces the devices it plays to the
// program, as lines "add VID PID PORT" and "remove VID PID PORT" (PORT "-" for a device
// without a serial port) on the program's local socket. Until the program listens it
// retries every kRetryMs; after a lost connection it reconnects and announces again every
// device still present, so a restarted program finds the simulator as it would find a
// device left plugged in.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

class QLocalSocket;

namespace tksim
{

class BusClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryMs = 200;

    explicit BusClient(const QString &path, QObject *parent = nullptr);

    // port empty: a device without a serial port; busPath: the USB bus path a device
    // without a serial number is known by (empty: none).
    void add(std::uint16_t vid, std::uint16_t pid, const QString &port,
             const QString &busPath = {});
    void remove(std::uint16_t vid, std::uint16_t pid, const QString &port,
                const QString &busPath = {});
    bool isConnected() const;

Q_SIGNALS:
    // Each time a connection is made and the present devices are announced on it.
    void connected();

private:
    struct Device {
        std::uint16_t vid;
        std::uint16_t pid;
        QString port;
        QString busPath;
        bool operator==(const Device &) const = default;
    };

    void tryConnect();
    void onConnected();
    void send(const char *verb, const Device &device);

    QString m_path;
    QLocalSocket *m_socket;
    QTimer m_retry;
    QList<Device> m_present;
};

} // namespace tksim
