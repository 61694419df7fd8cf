// The main window's grey panel beside the device picture: the busy indicator and the
// device's heading above a rounded frame with one page per device kind. The page for no
// device (the request to connect one, or the notice of a device waiting in its boot loader)
// is there from the start; the device pages are built when first asked for, from the
// window's actions, and translated then.
#pragma once

#include "ui/device_pages.h"

#include <QWidget>

class BootloaderPanel;
class BusyIndicator;
class DeviceSettings;
class QLabel;
class QStackedWidget;

class InformationPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 586;

    InformationPanel(const PageActions &actions, DeviceSettings &settings,
                     QWidget *parent = nullptr);

    // Each device kind's page, built where it is not yet.
    TransmitterPage *transmitterPage();
    ReceiverPage *receiverPage();
    RepeaterPage *repeaterPage();
    // A device page with its heading and firmware version.
    void showPage(DevicePage *page, const QString &heading, const QString &version);
    // The page for no device, with the request to connect one.
    void showNoDevice();

    BusyIndicator *busyIndicator = nullptr;
    QLabel *headingLabel = nullptr;
    QStackedWidget *pages = nullptr;
    QWidget *noDevicePage = nullptr;
    QLabel *infoText = nullptr;
    BootloaderPanel *bootloaderPanel = nullptr;

Q_SIGNALS:
    // The receiver's page has been built, or has become the page shown.
    void receiverPageBuilt(ReceiverPage *page);
    void receiverPageShown();

private:
    QWidget *buildPageFrame();
    void buildNoDevicePage();
    template <typename Page> Page *built(Page *page);

    PageActions m_actions;
    DeviceSettings &m_settings;
    TransmitterPage *m_transmitterPage = nullptr;
    ReceiverPage *m_receiverPage = nullptr;
    RepeaterPage *m_repeaterPage = nullptr;
};
