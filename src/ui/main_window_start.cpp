// MainWindow: creation steps, language, window placement and closing.
#include "ui/main_window.h"

#include "app/language.h"
#include "app/translate.h"
#include "app/window_placement.h"
#include "device/device_settings.h"
#include "tk_version.h"
#include "ui/busy_indicator.h"
#include "ui/device_arrival.h"
#include "ui/diagnostics.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_coordinator.h"
#include "ui/led_lamp.h"
#include "ui/list_coordinator.h"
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
#include <QScreen>
#include <QStackedWidget>

namespace
{
const QString kDefaultLanguage = QStringLiteral("de");
} // namespace

void MainWindow::initialiseWindow()
{
    // Port names are no texts to translate.
    excludeFromTranslation(portChooser);
    QString language = m_config->readString(QStringLiteral("Language"), QString());
    if (language.isEmpty())
        language = kDefaultLanguage;
    setLanguage(language, true);
    showWindowCaption();
    m_connection->deviceKind = deNone;
    busyIndicator->hide();
    devicePages->setCurrentWidget(noDevicePage);
    // The port's line settings and timeouts are those of ComPort; it is opened later.
    m_arrival->start();
    portChooser->showPorts(); // an empty list changes nothing, yet says that no port was found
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
    germanAction->setChecked(Language == kDefaultLanguage);
    englishAction->setChecked(Language != kDefaultLanguage);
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
        portChooser->showPorts();
        m_lists->fillTransmitterGrids(true, false);
    }
    // The lamp's name says its state, in the language of now.
    connectionLamp->retranslate();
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
        applyPlacement();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    savePlacement();
    event->accept();
    Q_EMIT closed();
}

void MainWindow::applyPlacement()
{
    const std::optional<WindowPlacement> stored = readWindowPlacement(*m_config);
    if (!stored)
        return;
    const QRect outer(QPoint(stored->normalLeft, stored->normalTop),
                      QPoint(stored->normalRight - 1, stored->normalBottom - 1));
    // A placement saved on a screen that is no longer there would hide the window.
    const QScreen *screen = QGuiApplication::screenAt(outer.center());
    if (!screen || outer.width() <= 0 || outer.height() <= 0)
        return;
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    move(outer.topLeft());
    resize(outer.size() - frameExtra);
    if (stored->showCmd == WindowPlacement::kShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::savePlacement()
{
    m_placementSaved = true;
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const QRect outer(normal.topLeft() - (geometry().topLeft() - frameGeometry().topLeft()),
                      normal.size() + frameExtra);
    WindowPlacement placement;
    if (isMinimized())
        placement.showCmd = WindowPlacement::kShowMinimized;
    else if (isMaximized())
        placement.showCmd = WindowPlacement::kShowMaximized;
    placement.pixelsPerInch = logicalDpiY();
    placement.normalLeft = outer.left();
    placement.normalTop = outer.top();
    placement.normalRight = outer.right() + 1;
    placement.normalBottom = outer.bottom() + 1;
    writeWindowPlacement(*m_config, placement);
}

MainWindow::~MainWindow()
{
    disconnect(m_idleHook);
    // The port closes as it goes; the window no longer follows it.
    QObject::disconnect(m_port.get(), nullptr, this, nullptr);
    QObject::disconnect(m_connection.get(), nullptr, this, nullptr);
    // The trace goes before the port, and its window with it.
    m_diagnostics.reset();
    if (!m_placementSaved) {
        try {
            savePlacement();
        } catch (const std::exception &) {
            // Nothing is left to report to while the window goes away.
        }
    }
}
