// The control socket of a simulated device in its boot loader, through which the stand-in
// flasher does what the real one does over USB DFU. It listens on a local socket whose path
// is in TKMOBIL_SIM_CONTROL, for the whole life of the simulator. One request per line,
// one reply line per request:
//
//   target               -> the controller the boot loader expects: "atxmega64A3U" (boot
//                           loader 03EB:2FE5, transmitter or repeater) or "atxmega128A3U"
//                           (03EB:2FE6, receiver); "none" when not in the boot loader
//   erase                -> "ok": the application is erased; until a write completes the
//                           device has none and stays in its boot loader
//   flashed MAJOR MINOR  -> "ok": the application now written reports version MAJOR.MINOR
//                           (decimal, MAJOR 0-15, MINOR 0-255) once it runs
//   launch               -> "ok"; then the boot loader leaves the bus and the application
//                           device arrives again on a new pseudo-terminal
//   out REQUEST VALUE [HEXDATA], in REQUEST VALUE LENGTH
//                        -> a control transfer to the simulated boot loader, for the
//                           program's built-in client: its status word ("ok", "stall",
//                           "gone", ...; usb_status_words.h), after "in" followed by the
//                           data received in hexadecimal
//
// Anything else, a request out of range, or flashed/launch outside the boot loader gets
// "error <reason>". A client sending more than kMaxLineLength bytes without a line end is
// dropped.
#pragma once

#include "firmware/bootloader/usb_control_pipe.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace tksim
{

// What the control socket drives; the simulated device implements it.
class BootloaderControl
{
public:
    virtual ~BootloaderControl() = default;
    // The target name, or "none" outside the boot loader.
    virtual QString target() const = 0;
    // False outside the boot loader.
    virtual bool erase() = 0;
    virtual bool flashed(int major, int minor) = 0;
    // Starts the application soon after the reply has gone out; false outside the boot
    // loader.
    virtual bool launch() = 0;
    // A control transfer to the boot loader; NoDevice outside it.
    virtual UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) = 0;
    virtual UsbStatus controlIn(quint8 request, quint16 value, int length,
                                QByteArray &received) = 0;
};

class ControlServer : public QObject
{
    Q_OBJECT

public:
    // A control transfer's line carries a block of up to 1 KiB in hexadecimal.
    static constexpr int kMaxLineLength = 4096;
    static constexpr char kEnvironmentVariable[] = "TKMOBIL_SIM_CONTROL";

    explicit ControlServer(BootloaderControl &control, QObject *parent = nullptr);

    // Listens at path (a stale socket file there is replaced); false when that fails.
    bool listen(const QString &path);

    // The reply line (without its line end) to one request line.
    QByteArray reply(const QByteArray &request);

private:
    QByteArray transfer(const QList<QByteArray> &words);
    void acceptClients();
    void answer(QLocalSocket *client);

    BootloaderControl &m_control;
    QLocalServer *m_server;
};

} // namespace tksim
