// The flash monitor window FlashLogView: the log of a firmware update, the flashing
// window's status lines and the flasher's output, in a read-only text. The flashing
// window keeps it filled whether it is shown or not. It is never translated.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class FlashLogView : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 488;
    static constexpr int kClientHeight = 227;

    // mainWindow is the window it is centred on; the monitor has no parent, so that it stays
    // usable (scrolling, copying) while the flashing window is modal over the main window.
    explicit FlashLogView(QWidget *mainWindow = nullptr);

    // Replaces the log and keeps its end in view.
    void setLog(const QString &text);

    QPlainTextEdit *logText = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_mainWindow;
    bool m_fixedPitch = false;
};
