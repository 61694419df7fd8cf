// MainWindow: the USB notifier and port discovery. The notifier's arrivals and removals go
// to UsbDiscovery, which keeps the port list and the connection in step; the window gives
// it the device windows to close, the busy cursor and the start-up update check.
#include "ui/main_window.h"

#include "device/usb_hotplug.h"
#include "ui/application.h"
#include "ui/message_boxes.h"
#include "ui/transfer_window.h"

#include <QGuiApplication>

void MainWindow::createUsbNotifier()
{
    // Without udev and without a simulated bus the notifier stays silent; the start-up
    // search and the port list still connect a device.
    m_usb = new UsbHotplug(this);
    m_usbDiscovery =
        std::make_unique<UsbDiscovery>(*m_connection, m_portList, *this, PortSources::of(m_usb));
    connect(m_usb, &UsbHotplug::usbArrived, this, &MainWindow::onUsbArrival);
    connect(m_usb, &UsbHotplug::usbRemoved, this, &MainWindow::onUsbRemoval);
    connect(m_usb, &UsbHotplug::handlerFailed, this, &MainWindow::reportUsbError);
}

void MainWindow::onUsbArrival(QObject *Sender, const QString &devicePath)
{
    m_usbDiscovery->onUsbArrival(Sender, devicePath);
}

void MainWindow::onUsbRemoval(QObject *Sender, const QString &devicePath)
{
    m_usbDiscovery->onUsbRemoval(Sender, devicePath);
}

void MainWindow::onStartupTimeout()
{
    startupTimer.stop();
    m_usbDiscovery->onStartupTimeout();
}

void MainWindow::closeDeviceWindows()
{
    // close() on a modal window ends its loop once the running handler has returned.
    if (builtTransferWindow && builtTransferWindow->isVisible())
        builtTransferWindow->close();
    closeFirmwareWindows();
}

void MainWindow::setBusyCursor(bool busy)
{
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::reportUsbError(const QString &message)
{
    // The program's default error report; a window under test reports to its dialogs.
    if (auto *app = qobject_cast<TkApplication *>(QCoreApplication::instance()))
        app->reportError(message);
    else
        showErrorReport(*m_dialogs, message);
}
