// MainWindow: creation steps, language, window placement and closing.
#include "ui/main_window.h"

#include "ui/main_ribbon.h"

#include "app/language.h"
#include "app/translate.h"
#include "device/device_settings.h"
#include "tk_version.h"
#include "ui/connection_group.h"
#include "ui/device_arrival.h"
#include "ui/diagnostics.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_coordinator.h"
#include "ui/list_coordinator.h"
#include "ui/placed_window.h"
#include "ui/port_chooser.h"
#include "ui/qt_catalogue.h"
#include "ui/receiver_list_window.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"
#include "ui/window_translator.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>

namespace
{
const QString kDefaultLanguage = QStringLiteral("de");
} // namespace

void MainWindow::initialiseWindow()
{
    QString language = m_config->readString(QStringLiteral("Language"), QString());
    if (language.isEmpty())
        language = kDefaultLanguage;
    setLanguage(language, true);
    showWindowCaption();
    m_connection->deviceKind = deNone;
    // The port's line settings and timeouts are those of ComPort; it is opened later.
    if (m_watchAfterFirstFrame) {
        m_arrival->startWithoutWatching();
        connect(this, &MainWindow::firstFramePainted, m_arrival.get(), &DeviceArrival::watch);
    } else {
        m_arrival->start();
    }
    // An empty list changes nothing, yet says that no port was found.
    m_ribbon->connectionGroup->portChooser->showPorts();
    m_idleHook = connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, this, &MainWindow::updateActions);
    updateActions();
}

void MainWindow::showWindowCaption()
{
    // In the window manager's title bar, the window's only one.
    setWindowTitle(tk::tr("Tarvesk Mobil Rarevavuzuve") + QStringLiteral(" (" TK_FILE_VERSION ")"));
}

void MainWindow::setLanguage(const QString &code, bool firstTime)
{
    Language = tk::bindLanguage(m_programFolder, code);
    m_qtCatalogue->setLanguage(Language);
    m_ribbon->germanAction->setChecked(Language == kDefaultLanguage);
    m_ribbon->englishAction->setChecked(Language != kDefaultLanguage);
    // Windows not created yet translate themselves when they are.
    const QList<QWidget *> others{
        m_lists->builtReceiverListWindow(), m_windows.builtFirmwareChooser.data(),
        m_windows.builtTransferWindow.data(), m_windows.builtSelfUpdateWindow.data()};
    if (firstTime) {
        translateWindow(this);
        for (QWidget *window : others)
            if (window)
                translateWindow(window);
    } else {
        retranslateWindow(this);
        for (QWidget *window : others)
            if (window)
                retranslateWindow(window);
        // Retranslation puts back the plain texts; keep the version beside the title and
        // the number beside "Count:".
        showWindowCaption();
        m_lists->fillTransmitterGrids(true, false);
    }
    // The port list's placeholder and the lamp's name, in the language of now.
    m_ribbon->connectionGroup->retranslate();
    showDeviceView();
}

void MainWindow::chooseGerman()
{
    m_config->writeString(QStringLiteral("Language"), QStringLiteral("de"));
    setLanguage(QStringLiteral("de"), false);
    showDeviceView();
}

void MainWindow::chooseEnglish()
{
    m_config->writeString(QStringLiteral("Language"), QStringLiteral("en"));
    setLanguage(QStringLiteral("en"), false);
    showDeviceView();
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
