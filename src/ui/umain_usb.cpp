// TMainform: the USB notifier and port discovery. The notifier's arrivals and removals go
// to UsbDiscovery, which keeps the port list and the connection in step; the window gives
// it the device windows to close, the busy cursor and the start-up update check.
#include "ui/umain.h"

#include "device/usb_hotplug.h"
#include "ui/application.h"
#include "ui/message_boxes.h"
#include "ui/uTransferform.h"

#include <QGuiApplication>

void TMainform::createUsbNotifier()
{
    // Without udev and without a simulated bus the notifier stays silent; the start-up
    // search and the port list still connect a device.
    USB = new UsbHotplug(this);
    m_usbDiscovery =
        std::make_unique<UsbDiscovery>(*m_connection, m_portList, *this, PortSources::of(USB));
    connect(USB, &UsbHotplug::usbArrived, this, &TMainform::onUsbArrival);
    connect(USB, &UsbHotplug::usbRemoved, this, &TMainform::onUsbRemoval);
    connect(USB, &UsbHotplug::handlerFailed, this, &TMainform::reportUsbError);
}

void TMainform::onUsbArrival(QObject *Sender, const QString &devicePath)
{
    m_usbDiscovery->onUsbArrival(Sender, devicePath);
}

void TMainform::onUsbRemoval(QObject *Sender, const QString &devicePath)
{
    m_usbDiscovery->onUsbRemoval(Sender, devicePath);
}

void TMainform::StartupTimerTimer()
{
    StartupTimer.stop();
    m_usbDiscovery->StartupTimerTimer();
}

void TMainform::closeDeviceWindows()
{
    // close() on a modal window ends its loop once the running handler has returned.
    if (Transferform && Transferform->isVisible())
        Transferform->close();
    closeFirmwareWindows();
}

void TMainform::setBusyCursor(bool busy)
{
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TMainform::reportUsbError(const QString &message)
{
    // The program's default error report; a window under test reports to its dialogs.
    if (auto *app = qobject_cast<TkApplication *>(QCoreApplication::instance()))
        app->reportError(message);
    else
        showErrorReport(*m_dialogs, message);
}
