// MainWindow: creation steps, language, window placement and closing.
#include "ui/main_window.h"

#include "ui/main_ribbon.h"

#include "app/translate.h"
#include "device/device_settings.h"
#include "tk_version.h"
#include "ui/connection_group.h"
#include "ui/device_arrival.h"
#include "ui/diagnostics.h"
#include "ui/firmware_coordinator.h"
#include "ui/language_choice.h"
#include "ui/list_coordinator.h"
#include "ui/placed_window.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>

void MainWindow::initialiseWindow(bool watchAfterFirstFrame)
{
    m_language->applyStored();
    showLanguage();
    connect(m_language.get(), &LanguageChoice::switched, this, [this] {
        showLanguage();
        m_lists->fillTransmitterGrids(true, false); // the number beside "Count:"
    });
    m_connection->deviceKind = deNone;
    // The port's line settings and timeouts are those of ComPort; it is opened later.
    if (watchAfterFirstFrame) {
        m_arrival->startWithoutWatching();
        connect(this, &MainWindow::firstFramePainted, m_arrival.get(), &DeviceArrival::watch);
    } else {
        m_arrival->start();
    }
    m_idleHook = connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, this, &MainWindow::updateActions);
    updateActions();
}

void MainWindow::showWindowCaption()
{
    // In the window manager's title bar, the window's only one.
    setWindowTitle(tk::tr("Tarvesk Mobil Rarevavuzuve") + QStringLiteral(" (" TK_FILE_VERSION ")"));
}

const QString &MainWindow::language() const
{
    return m_language->code();
}

void MainWindow::showLanguage()
{
    m_ribbon->germanAction->setChecked(language() == QLatin1String(LanguageChoice::kDefault));
    m_ribbon->englishAction->setChecked(language() != QLatin1String(LanguageChoice::kDefault));
    // Translation puts back the plain texts: the version beside the title, the port list's
    // placeholder and the lamp's name, and the device view are composed again.
    showWindowCaption();
    m_ribbon->connectionGroup->retranslate();
    showDeviceView();
}

void MainWindow::chooseGerman()
{
    m_language->choose(QStringLiteral("de"));
}

void MainWindow::chooseEnglish()
{
    m_language->choose(QStringLiteral("en"));
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (!m_placementApplied) {
        m_placementApplied = true;
        applyStoredPlacement(*this, *m_config);
    }
    QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_placementSaved = true;
    storePlacement(*this, *m_config);
    event->accept();
    Q_EMIT closed();
}

MainWindow::~MainWindow()
{
    disconnect(m_idleHook);
    // The port closes as it goes; the window no longer follows it.
    QObject::disconnect(m_port.get(), nullptr, this, nullptr);
    QObject::disconnect(m_connection.get(), nullptr, m_ribbon->connectionGroup, nullptr);
    QObject::disconnect(m_connection.get(), nullptr, this, nullptr);
    // The trace goes before the port, and its window with it.
    m_diagnostics.reset();
    if (!m_placementSaved) {
        try {
            storePlacement(*this, *m_config);
        } catch (const std::exception &) {
            // Nothing is left to report to while the window goes away.
        }
    }
}
