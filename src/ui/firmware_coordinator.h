// The main window's firmware side, without widgets of its own. It answers what the
// connection asks after an identification (is there a newer image, is the update to be
// offered), opens the flashing window and the firmware news, carries the boot loader's
// comings and goings to a running update, and offers a device left waiting in its boot
// loader to be finished (bootloaderOffer) when no update has it in hand. The firmware
// catalogue is the flashing window's: before that window is built no image is known.
#pragma once

#include "device/connection.h"
#include "firmware/bootloader_recovery.h"
#include "firmware/firmware_catalogue.h"

#include <QObject>

class ComPort;
class ConfigStore;
class FlashingHooks;
struct WindowSet;

class FirmwareCoordinator : public QObject
{
    Q_OBJECT

public:
    FirmwareCoordinator(DeviceConnection &connection, ComPort &port, const ConfigStore &config,
                        WindowSet &windows, QObject *parent = nullptr);
    ~FirmwareCoordinator() override;

    // What the flashing window asks of the program: the device, the port, the monitor.
    FlashingHooks &flashingHooks();

    // The version of the image newer than the identified device's, as its badge shows it
    // ("1.35"); empty when there is none.
    QString newerFirmwareVersion() const;
    // The update action's rule: explicit flashing with a device connected, or a newer image.
    bool updateAvailable() const;
    bool flashExplicitly() const;
    // The firmware news window's caption, as the device view's badge last set it.
    const QString &newsCaption() const { return m_newsCaption; }
    void setNewsCaption(const QString &caption);

    // After an identification: the catalogue refilled for the device; true when the update
    // is to be offered. Also tells a running update which version its device now reports.
    bool queryCatalogue(DeviceKind device);
    void clearCatalogue();

    void openFlashingWindow();
    void showNews(const QString &language);
    // The flashing window, then the firmware file chooser, each where shown.
    void closeWindows();

    // What port discovery reports of boot loaders.
    bool updateAwaitsBootloader() const;
    void bootloaderArrived(Microcontroller controller, const QString &busPath);
    void bootloaderLeft();
    // Writes the waiting device as the option says, in the flashing window.
    void finishBootloaderUpdate(const RecoveryOption &option);

Q_SIGNALS:
    // A device waits in its boot loader and no update has it in hand: the kinds to finish it
    // as, and the one to preselect. Withdrawn once it has gone or an update has it.
    void bootloaderOffered(const QList<RecoveryOption> &options, qsizetype preselected);
    void bootloaderOfferWithdrawn();

private:
    DeviceVersion identifiedVersion() const;
    int newerFirmwareIndex() const;
    void offerWaitingBootloader();

    DeviceConnection &m_connection;
    ComPort &m_port;
    const ConfigStore &m_config;
    WindowSet &m_windows;
    FlashingHooks *m_flashingHooks = nullptr; // child of this
    QString m_newsCaption;
    // The boot loader present now (nocontroller: none), and the last device identified,
    // which a boot loader of its controller is offered as first.
    Microcontroller m_waitingBootloader = nocontroller;
    QString m_waitingBootloaderPath;
    DeviceVersion m_lastIdentified;
};
