// The transfer window TransferWindow: a text box and an Ok button. USB discovery closes it
// when a device arrives or leaves.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TransferWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 442;
    static constexpr int kClientHeight = 337;

    explicit TransferWindow(QWidget *mainWindow = nullptr);

    QPlainTextEdit *transferText = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *m_ok = nullptr;
};
