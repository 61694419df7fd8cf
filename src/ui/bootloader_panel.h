// The main window's notice of a device waiting in its boot loader, on the page for no
// device: what that means, the device kind to finish the update as (preselected, chosen by
// the user where the boot loader fits several kinds), the image that will be written, and
// the button that finishes the update.
#pragma once

#include "firmware/bootloader_recovery.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QPushButton;

class BootloaderPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit BootloaderPanel(QWidget *parent = nullptr);

    void setOptions(const QList<RecoveryOption> &options, qsizetype preselected);
    // The option chosen now.
    RecoveryOption chosen() const;

    QLabel *BootloaderLabel = nullptr;
    QComboBox *BootloaderKindBox = nullptr;
    QLabel *BootloaderImageLabel = nullptr;
    QPushButton *BootloaderFinishButton = nullptr;

Q_SIGNALS:
    void finishRequested();

private:
    void showChosen();

    QList<RecoveryOption> m_options;
    QLabel *m_kindLabel = nullptr; // names the kind box, for screen readers too
};
