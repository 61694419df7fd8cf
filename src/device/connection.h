// The device connection: what happens around opening and closing the serial port.
//
// Identification (identifyOpenedPort), on every opening of the port:
//   1. empty deviceIdentification, show the busy indicator; 2. stop if communicating is set;
//   3. set communicating; 4. empty the device label, version label "not connected";
//   5. clear queues, "*D", wait 50 ms, read the 2-byte head, then the identification line
//      byte by byte (the label grows); the line stops at its LF, at 49 characters, or at
//      the first read that returns nothing;
//   6. clear queues, "*V", read the head at once; no head: close the port. Otherwise read
//      the version line (LF or an empty read ends it); fewer than four characters, or a
//      character that is no hexadecimal digit, is an error of the identification. Version
//      0.0: close the port, "reconnecting", start reconnectionTimer;
//   8. an error in 4-6 empties the device label and shows "not connected";
//   9. clear communicating; 10. recognise the device and set the pictures (transmitter:
//      read its infrared code); 11. ask the firmware catalogue; 12. refresh the view.
// Reset (resetAfterClose), on every closing of the port: no device, pictures off,
// catalogue emptied, view refreshed, firmware update disabled.
// Port choice (connectToChosenPort): close, "connecting...", wait 100 ms, open; errors are
// dropped after openFailed tells of them.
// Reconnection (reconnectAfterTimeout): timer off, wait 500 ms, open; errors propagate.
#pragma once

#include "device/device_types.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

class ComPort;

// What the identification asks of the rest of the program. The defaults do nothing.
class ConnectionHooks
{
public:
    virtual ~ConnectionHooks() = default;
    // Step 10, for a recognised transmitter.
    virtual void readTransmitterIRCode() {}
    // Step 11: refill the firmware file list for the device kind; true when the update
    // action is to be enabled (explicit flashing, or a newer image exists).
    virtual bool queryFirmwareCatalogue(DeviceKind /*device*/) { return false; }
    // Reset, step 3: empty the firmware file list.
    virtual void clearFirmwareFiles() {}
    // Reset, step 4: empty the information text, "Version:" on the receiver page.
    virtual void resetDevicePageTexts() {}
    // Step 12 and reset step 7: choose and fill the device page.
    virtual void refreshDeviceView() {}
};

// Which device picture is visible; at most one.
struct DevicePictures {
    bool tx = false;
    bool rx = false;
    bool newRx = false;
    bool repeater = false;
    bool off = true;

    bool operator==(const DevicePictures &) const = default;
    static DevicePictures closedPort() { return {}; }
    static DevicePictures none() { return {false, false, false, false, false}; }
};

class DeviceConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReplyBufferSize = 50;

    DeviceConnection(ComPort &port, ConnectionHooks &hooks, QObject *parent = nullptr);

    // Connection state; discovery writes deviceKind and controller as well.
    bool communicating = false;
    DeviceKind deviceKind = deNone;
    std::int16_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    QByteArray deviceIdentification;
    Microcontroller controller = nocontroller;

    // What the main window shows of the connection.
    const DevicePictures &pictures() const { return m_pictures; }
    void setPictures(const DevicePictures &pictures);
    const QString &deviceLabel() const { return m_deviceLabel; }
    void setDeviceLabel(const QString &text);
    const QString &versionLabel() const { return m_versionLabel; }
    void setVersionLabel(const QString &text);
    bool progressVisible() const { return m_progressVisible; }
    void setProgressVisible(bool visible);
    bool firmwareUpdateEnabled() const { return m_firmwareUpdateEnabled; }
    void setFirmwareUpdateEnabled(bool enabled);

    QTimer reconnectionTimer;

    ComPort &port() const { return m_port; }

    void identifyOpenedPort();
    void resetAfterClose();
    void connectToChosenPort();
    void reconnectAfterTimeout();

Q_SIGNALS:
    // Emitted at once on every change, so a label can repaint while a blocking exchange
    // runs (the identification text grows byte by byte).
    void deviceLabelChanged(const QString &text);
    void versionLabelChanged(const QString &text);
    void progressVisibleChanged(bool visible);
    void picturesChanged();
    void firmwareUpdateEnabledChanged(bool enabled);
    // The port choice could not open the port (error is the open's message), or an
    // opened port's identification found no device; the window then looks for the cause.
    void openFailed(const QString &error);
    void identificationFailed();

private:
    void identify();
    void readVersion();
    // Reads a line byte by byte up to its LF, at most kReplyBufferSize - 1 characters;
    // an empty read ends it too. Calls grew after each byte.
    QByteArray readLine(const std::function<void(const QByteArray &)> &grew = {});
    void recognise();

    ComPort &m_port;
    ConnectionHooks &m_hooks;
    DevicePictures m_pictures;
    QString m_deviceLabel;
    QString m_versionLabel;
    bool m_progressVisible = false;
    bool m_firmwareUpdateEnabled = false;
};
