// An in-memory serial port for tests of pure logic. Writes are recorded; a responder
// may answer each write with bytes that later reads take. Reads never wait: a read
// returns at once with what is queued, as a real read would after its timeout. The
// port's clock is virtual, so the protocol's fixed waits and deadlines take no time.
#pragma once

#include "device/com_port.h"

#include <functional>

class MemoryComPort : public ComPort
{
    Q_OBJECT

public:
    using Responder = std::function<QByteArray(const QByteArray &written)>;

    explicit MemoryComPort(QObject *parent = nullptr);

    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Queues bytes as if the device had sent them.
    void feed(const QByteArray &bytes) { m_input += bytes; }
    const QByteArray &input() const { return m_input; }
    // Everything written since the port was created or the record was cleared.
    const QByteArray &written() const { return m_written; }
    void clearWritten() { m_written.clear(); }
    int clearCount() const { return m_clearCount; }
    // Faults: the next opens fail; every driver operation fails.
    void setOpenFails(bool fails) { m_openFails = fails; }
    void setDriverFails(bool fails) { m_driverFails = fails; }
    QStringList openedNames() const { return m_openedNames; }
    VirtualClock &virtualClock() { return m_virtualClock; }

protected:
    bool isPortOpen() const override { return m_open; }
    void openPort(const QString &name) override;
    void closePort() override { m_open = false; }
    int writePort(const char *data, int len) override;
    int readPort(char *data, int len) override;
    int inputCountPort() override;
    int outputCountPort() override;
    void clearInputPort() override;

private:
    void failIfBroken() const;

    bool m_open = false;
    bool m_openFails = false;
    bool m_driverFails = false;
    int m_clearCount = 0;
    QByteArray m_input;
    QByteArray m_written;
    QStringList m_openedNames;
    Responder m_responder;
    VirtualClock m_virtualClock;
};
