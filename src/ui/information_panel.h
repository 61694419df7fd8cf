// The main window's grey panel beside the device picture: the busy indicator and the
// device's heading above a rounded frame with one page per device kind. The page for no
// device (the request to connect one, or the notice of a device waiting in its boot loader)
// is there from the start; the device pages are added when first shown.
#pragma once

#include <QWidget>

class BootloaderPanel;
class BusyIndicator;
class QLabel;
class QStackedWidget;
class QTextEdit;

class InformationPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 586;

    explicit InformationPanel(QWidget *parent = nullptr);

    // Adds a device page, translated into the language of now.
    void addPage(QWidget *page);
    // The page for no device, with the request to connect one.
    void showNoDevice();

    BusyIndicator *busyIndicator = nullptr;
    QLabel *headingLabel = nullptr;
    QStackedWidget *pages = nullptr;
    QWidget *noDevicePage = nullptr;
    QTextEdit *infoText = nullptr;
    BootloaderPanel *bootloaderPanel = nullptr;

private:
    QWidget *buildPageFrame();
    void buildNoDevicePage();
};
