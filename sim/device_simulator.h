// A transmitter, receiver or repeater played on a pseudo-terminal, for tests and for
// working without hardware. The simulator owns the pty master and answers from its own
// thread, so a program that blocks on reads of the slave still gets its replies. It
// paces its bytes at wire speed (115200 bit/s 8N1, 11 520 bytes/s) both ways, since a pty
// ignores the baud rate, and records every byte it receives.
//
// Commands answered: "*D" identification line, "*V" version line, "*|" infrared code
// (transmitter), "*{" set infrared code (transmitter), "*}" reset, "*u" clock (receiver),
// "*r" / "*s" list of paired transmitters (receiver), "*U" leave for the boot loader.
//
// Fault modes make it misbehave the way devices and cables do; each applies to one
// command letter or to all. "*U" has no reply: Silent keeps the device in its
// application, and Gap makes it leave gapMs late.
#pragma once

#include "device/device_types.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace tksim
{

enum class Fault {
    None,
    Silent,     // no reply at all
    WrongHead,  // the reply starts with "*?" instead of the command's two bytes
    CutShort,   // only the first `bytes` bytes of the reply are sent
    NoLineFeed, // a line reply goes without its LF (text is sent, then nothing)
    Gap,        // a pause of `gapMs` after the first `bytes` bytes of the reply
    HangUp,     // the pty is closed after the first `bytes` bytes of the reply
    // The pty is closed once `bytes` bytes of the command (its head included) arrived: the
    // device unplugged while the program still sends (a list write).
    Unplugged,
    // "*s" only: the list is taken without complaint, but byte `bytes` of its records (0 is
    // the first record's first identifier byte) is stored altered, as by a failing memory
    // cell; a later "*r" sends what was stored.
    StoresWrongly,
};

struct FaultSpec {
    Fault kind = Fault::None;
    int bytes = 0;
    int gapMs = 0;
};

// The command letter a fault is keyed on when it applies to every command.
constexpr char kAnyCommand = 0;

class DeviceSimulator : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRecordSize = 33;
    static constexpr int kWireBytesPerSecond = 11520;

    explicit DeviceSimulator(DeviceKind kind, QObject *parent = nullptr);
    ~DeviceSimulator() override;
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;

    // Opens a fresh pty and starts answering; returns the slave's path (/dev/pts/N).
    QString start();
    // Closes the pty (the program sees a hang-up) and stops answering.
    void stop();
    bool running() const;
    QString portPath() const;
    DeviceKind kind() const { return m_kind; }

    // After a firmware update: comes back on a fresh pty with a new version line.
    // Returns the new port path.
    QString restartApplication(const QByteArray &versionLine);

    // Device state. Setters are safe while the simulator runs.
    void setIdentification(const QByteArray &text);
    QByteArray identification() const;
    void setVersionLine(const QByteArray &line);
    QByteArray versionLine() const;
    // The next `times` version replies are "0000", later ones the real version line.
    void setVersionZeroTimes(int times);
    void setInfrared(std::uint8_t code, std::uint8_t enable);
    std::uint8_t infraredCode() const;
    std::uint8_t infraredEnable() const;
    std::uint32_t clockValue() const;
    // Paired transmitters as raw 33-byte records (identifier 0-9, name 10-25, zeros).
    void setRecords(const QList<QByteArray> &records);
    QList<QByteArray> records() const;
    // N generated records named "Transmitter 1" and up.
    void setTransmitterCount(int count);
    static QByteArray makeRecord(const QByteArray &identifier10, const QByteArray &name);
    int resetCount() const;

    void setFault(char command, FaultSpec fault);
    void clearFaults();
    // A device that stops taking data (false) leaves what is sent in the line's buffers
    // until it reads again (true).
    void setReading(bool reading) { m_reading = reading; }
    // Sends bytes now, unasked: stale bytes waiting in the program's input queue.
    void injectBytes(const QByteArray &bytes);

    // Whether the program's side of the line hangs up when it is closed (HUPCL), as the
    // line settings read from the simulator's side show it. A pty has no modem lines, so
    // DTR and RTS themselves cannot be read back.
    bool hangsUpOnClose() const;

    // Every byte received since start or the last clearReceived().
    QByteArray received() const;
    void clearReceived();
    // Waits until at least `count` bytes have been received; false on timeout.
    bool waitForReceived(int count, int timeoutMs) const;

Q_SIGNALS:
    // Emitted from the simulator's thread after "*U", once the pty is closed.
    void firmwareUpdateRequested();

private:
    struct Reply {
        QByteArray bytes;
        bool isLine = false;
    };

    void run(int masterFd, int stopFd);
    bool handleByte(char byte);
    Reply replyTo(char command);
    void applyCommand(char command, const QByteArray &payload);
    // Sends a reply with the fault of its command; false when the line was hung up.
    bool sendReply(char command, Reply reply);
    bool sendPaced(const QByteArray &bytes);
    void closeLine();
    FaultSpec faultFor(char command) const;

    const DeviceKind m_kind;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_receivedChanged;

    // Guarded by m_mutex.
    QByteArray m_identification;
    QByteArray m_versionLine = "0122";
    int m_versionZeroTimes = 0;
    std::uint8_t m_irCode = 0x0C;
    std::uint8_t m_irEnable = 0x01;
    std::uint32_t m_clock = 0;
    QList<QByteArray> m_records;
    int m_resetCount = 0;
    std::map<char, FaultSpec> m_faults;
    QByteArray m_received;
    QString m_portPath;
    QByteArray m_pendingInjection;

    // Used by the simulator's thread only, apart from start and stop.
    int m_masterFd = -1;
    int m_slaveFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_reading{true};
    QByteArray m_frame;
};

} // namespace tksim
