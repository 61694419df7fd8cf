/*
 * Ties the connection, the port and the windows in WindowSet to firmware updates. Catalogue
 * questions go to the flashing window's catalogue when builtFlashingWindow is set and otherwise
 * fall back to defaults, while actions obtain the window through flashingWindow() and do nothing
 * when it returns null. Boot loader arrivals and departures are recorded here and passed to the
 * running sequence; after each, and after the flashing window closes, offerWaitingBootloader emits
 * either an offer or its withdrawal. m_lastIdentified, set on each identification, decides the
 * preselected recovery option and the version passed on when finishing in the boot loader.
 */
#include "ui/firmware_coordinator.h"

#include "device/com_port.h"
#include "firmware/flashing_sequence.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_news_window.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/window_set.h"

namespace
{

// The version numbers always come from the connection, even when device differs from
// connection.deviceKind, as queryCatalogue passes its own kind.
DeviceVersion versionOf(const DeviceConnection &c, DeviceKind device)
{
    return {device, c.versionMajor, c.versionMinor};
}

// The flashing window's view of the program's device and port.
class ProgramFlashingHooks : public QObject, public FlashingHooks
{
public:
    ProgramFlashingHooks(DeviceConnection &connection, ComPort &port, WindowSet &windows,
                         QObject *parent)
        : QObject(parent), m_connection(connection), m_port(port), m_windows(windows)
    {
    }

    Microcontroller controller() const override { return m_connection.controller; }
    DeviceVersion device() const override
    {
        return versionOf(m_connection, m_connection.deviceKind);
    }
    void sendUpdateCommand() override { writeLastCommandToPort(m_port, "*U"); }
    bool applicationConnected() const override { return m_port.connected(); }
    void showMonitor() override
    {
        // The monitor is shown only when flashLogView returns one.
        if (FlashLogView *monitor = m_windows.flashLogView())
            monitor->show();
    }

private:
    DeviceConnection &m_connection;
    ComPort &m_port;
    WindowSet &m_windows;
};

} // namespace

FirmwareCoordinator::FirmwareCoordinator(DeviceConnection &connection, ComPort &port,
                                         const ConfigStore &config, WindowSet &windows,
                                         QObject *parent)
    : QObject(parent), m_connection(connection), m_port(port), m_config(config), m_windows(windows)
{
}

FirmwareCoordinator::~FirmwareCoordinator() = default;

FlashingHooks &FirmwareCoordinator::flashingHooks()
{
    // Made on first request and parented to this, so Qt deletes it with the coordinator and every
    // call returns the same object.
    if (!m_flashingHooks)
        m_flashingHooks = new ProgramFlashingHooks(m_connection, m_port, m_windows, this);
    return *m_flashingHooks;
}

DeviceVersion FirmwareCoordinator::identifiedVersion() const
{
    return versionOf(m_connection, m_connection.deviceKind);
}

int FirmwareCoordinator::newerFirmwareIndex() const
{
    // Without the built window there is no catalogue, so -1 stands for no newer image.
    if (!m_windows.builtFlashingWindow)
        return -1;
    return m_windows.builtFlashingWindow->catalogue().newerFirmwareIndex(identifiedVersion());
}

QString FirmwareCoordinator::newerFirmwareVersion() const
{
    const int index = newerFirmwareIndex();
    if (index < 0)
        return {};
    // QList::value returns a default-constructed entry for an index out of range rather than
    // failing.
    return badgeDisplayForm(m_windows.builtFlashingWindow->catalogue().FirmwareFiles.value(index));
}

bool FirmwareCoordinator::flashExplicitly() const
{
    // The built window's catalogue setting takes precedence; before that window exists the value
    // is read from the configuration.
    if (m_windows.builtFlashingWindow)
        return m_windows.builtFlashingWindow->catalogue().flashExplicitSetting();
    return FirmwareCatalogue::readFlashExplicit(m_config);
}

bool FirmwareCoordinator::updateAvailable() const
{
    // Example: explicit flashing on but no port connected and no newer image gives false; a newer
    // image alone gives true.
    return (flashExplicitly() && m_port.connected()) || newerFirmwareIndex() >= 0;
}

void FirmwareCoordinator::setNewsCaption(const QString &caption)
{
    m_newsCaption = caption;
    // The caption is stored even when no news window is built, so newsCaption() still returns it.
    if (m_windows.builtFirmwareNewsWindow)
        m_windows.builtFirmwareNewsWindow->setWindowTitle(caption);
}

bool FirmwareCoordinator::queryCatalogue(DeviceKind device)
{
    // Stored before the null check, so the boot loader offer uses this device's kind even when no
    // flashing window is available.
    m_lastIdentified = versionOf(m_connection, device);
    FlashingWindow *flashing = m_windows.flashingWindow();
    if (!flashing)
        return flashExplicitly();
    // The device that an update started again reports its new version here.
    flashing->sequence().applicationIdentified(m_lastIdentified);
    // The sequence learns the new version before the catalogue is refilled.
    return flashing->catalogue().refreshAfterIdentification(m_lastIdentified);
}

void FirmwareCoordinator::clearCatalogue()
{
    if (m_windows.builtFlashingWindow)
        m_windows.builtFlashingWindow->catalogue().clear();
}

void FirmwareCoordinator::openFlashingWindow()
{
    FlashingWindow *flashing = m_windows.flashingWindow();
    if (!flashing)
        return;
    // Modal to the main window only, so the flash monitor beside it stays usable.
    flashing->setWindowModality(Qt::WindowModal);
    // exec returns only once the window is closed, so updateAwaitsBootloader is false by then and
    // a waiting boot loader can be offered.
    flashing->exec();
    // A device the update left in its boot loader is offered once the window is closed.
    offerWaitingBootloader();
}

void FirmwareCoordinator::showNews(const QString &language)
{
    if (!m_windows.builtFlashingWindow)
        return;
    const QString html =
        m_windows.builtFlashingWindow->catalogue().newsHtml(identifiedVersion(), language);
    // With no news for this version and language the news window is not requested at all.
    FirmwareNewsWindow *news = html.isEmpty() ? nullptr : m_windows.firmwareNewsWindow();
    if (!news)
        return;
    news->setNews(html);
    news->exec();
}

void FirmwareCoordinator::closeWindows()
{
    // A running update closes its window itself once it has ended.
    if (m_windows.builtFlashingWindow && m_windows.builtFlashingWindow->isVisible())
        m_windows.builtFlashingWindow->closeWhenIdle();
    if (m_windows.builtFirmwareChooser && m_windows.builtFirmwareChooser->isVisible())
        m_windows.builtFirmwareChooser->reject();
}

bool FirmwareCoordinator::updateAwaitsBootloader() const
{
    // A hidden flashing window's sequence does not count, even if it still expects a boot loader.
    return m_windows.builtFlashingWindow && m_windows.builtFlashingWindow->isVisible() &&
           m_windows.builtFlashingWindow->sequence().expectsBootloader();
}

void FirmwareCoordinator::bootloaderArrived(Microcontroller controller, const QString &busPath)
{
    // Recorded even when the sequence takes it, so the same device can be offered once the update
    // no longer has it.
    m_waitingBootloader = controller;
    m_waitingBootloaderPath = busPath;
    if (FlashingWindow *flashing = m_windows.flashingWindow())
        flashing->sequence().bootloaderArrived(controller, busPath);
    // While an update expects the boot loader this emits a withdrawal rather than an offer.
    offerWaitingBootloader();
}

void FirmwareCoordinator::bootloaderLeft()
{
    m_waitingBootloader = nocontroller;
    m_waitingBootloaderPath.clear();
    if (FlashingWindow *flashing = m_windows.flashingWindow())
        flashing->sequence().bootloaderLeft();
    offerWaitingBootloader();
}

void FirmwareCoordinator::offerWaitingBootloader()
{
    // No offer without a waiting boot loader or while an update expects one, nor without a
    // flashing window, because the options come from its catalogue.
    FlashingWindow *flashing = m_waitingBootloader == nocontroller || updateAwaitsBootloader()
                                   ? nullptr
                                   : m_windows.flashingWindow();
    if (!flashing) {
        Q_EMIT bootloaderOfferWithdrawn();
        return;
    }
    const QList<RecoveryOption> options =
        recoveryOptions(flashing->catalogue(), m_waitingBootloader);
    // The preselection follows the kind last identified, which the boot loader's controller alone
    // does not tell.
    Q_EMIT bootloaderOffered(options, preselectedOption(options, m_lastIdentified.deviceKind));
}

void FirmwareCoordinator::finishBootloaderUpdate(const RecoveryOption &option)
{
    FlashingWindow *flashing = m_windows.flashingWindow();
    // Does nothing if the boot loader has left meanwhile or the option has no image.
    if (!flashing || option.image.isEmpty() || m_waitingBootloader == nocontroller)
        return;
    // What the device ran before decides about the EEPROM only when it is the kind now
    // written; otherwise its version is unknown.
    const DeviceVersion lastKnown = m_lastIdentified.deviceKind == option.kind
                                        ? m_lastIdentified
                                        : DeviceVersion{option.kind, 0, 0};
    // Withdrawn before the window takes the device; the offer is re-evaluated afterwards, so it
    // returns only if the device still waits with no update expecting it.
    Q_EMIT bootloaderOfferWithdrawn();
    flashing->setWindowModality(Qt::WindowModal);
    flashing->finishInBootloader(option.kind, option.image, m_waitingBootloader, lastKnown,
                                 m_waitingBootloaderPath);
    offerWaitingBootloader();
}
