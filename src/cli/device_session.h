// One device opened for a command: its port, the identification the window runs on every
// opening (with the transmitter's infrared code), and the settings commands on it.
// open() turns what can go wrong into exit codes: a port that cannot be opened (naming the
// program that holds it), a device that does not answer, or one that answers wrongly.
#pragma once

#include "device/connection.h"
#include "device/device_settings.h"
#include "device/qt_com_port.h"
#include "diag/protocol_trace.h"
#include "firmware/firmware_catalogue.h"
#include "lists/list_transfer.h"

#include <QString>
#include <functional>
#include <memory>

class DialogService;
class Output;

// The port of a session; counts what arrives, so a silent device can be told from one
// that answers wrongly.
class CountingComPort : public QtComPort
{
public:
    using QtComPort::QtComPort;
    qint64 bytesReceived() const { return m_received; }

protected:
    int readPort(char *data, int len) override;

private:
    qint64 m_received = 0;
};

class DeviceSession : public ConnectionHooks
{
public:
    DeviceSession(const QString &portName, DialogService &dialogs, Output &output);
    ~DeviceSession() override;

    // Opens the port and identifies the device. Throws CliFailure.
    void open();
    // Stops with CliFailure (refused) unless the device is of this kind.
    void requireKind(DeviceKind kind) const;

    QString portName() const { return m_port.portName(); }
    ComPort &port() { return m_port; }
    DeviceConnection &connection() { return *m_connection; }
    const DeviceConnection &connection() const { return *m_connection; }
    DeviceSettings &settings() { return *m_settings; }
    DeviceKind device() const { return m_connection->deviceKind; }
    QString firmwareVersion() const;
    // False when a transmitter did not tell its infrared code at identification.
    bool irCodeRead() const { return m_irCodeRead; }

    void readTransmitterIRCode() override;
    // Every identification after this call (the device back from a firmware update, found
    // by USB discovery) is handed to identified.
    void onIdentified(std::function<void(const DeviceVersion &)> identified)
    {
        m_identified = std::move(identified);
    }
    bool queryFirmwareCatalogue(DeviceKind device) override;

private:
    CountingComPort m_port;
    Output &m_output;
    ProtocolTrace m_trace; // the frames of --verbose, names kept out as in every trace
    std::unique_ptr<DeviceConnection> m_connection;
    std::unique_ptr<DeviceSettings> m_settings;
    bool m_irCodeRead = false;
    std::function<void(const DeviceVersion &)> m_identified;
};

// "1.34", as the command line shows versions.
QString versionText(const DeviceVersion &version);
// "receiver", "transmitter", "repeater", "bootloader": the names in --json output.
QString kindKey(DeviceKind kind);
// The same for a person, translated.
QString kindName(DeviceKind kind);
// The infrared choice as the window's radio buttons name it, and as --json names it.
QString irChoiceName(IrChoice choice);
QString irChoiceKey(IrChoice choice);

// Stops with the matching exit code unless the read gave the whole list.
void requireWholeList(ListReadResult result, const DeviceSession &session);
