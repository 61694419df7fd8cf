// The firmware news window FirmwareNewsWindow: the news that accompanies a newer firmware
// image, as simple HTML, with "&OK" to close it. Its title is set by the device view's
// badge step ("New Firmware V1.35"); the window itself is never translated.
#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

class FirmwareNewsWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 707;
    static constexpr int kClientHeight = 399;
    static constexpr int kPanelHeight = 41;
    static constexpr int kTextPixels = 13;

    explicit FirmwareNewsWindow(QWidget *mainWindow = nullptr);

    // Replaces the news with this HTML.
    void setNews(const QString &html);

    QTextBrowser *newsText = nullptr;
    QPushButton *OkButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
