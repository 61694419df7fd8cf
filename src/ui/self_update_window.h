// The web update window SelfUpdateWindow: a small tool window with a status line and a
// progress bar, and the view of the update check in src/update, which holds the logic.
// The main window runs checkForProgramUpdate() from its start-up timer and opens the window for
// a manual check with showForManualCheck() (checkUpdateAction).
#pragma once

#include "update/web_update.h"

#include <QDialog>

class DialogService;
class QLabel;
class QProgressBar;
class QPushButton;

class SelfUpdateWindow : public QDialog, private WebUpdateView
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 253;
    static constexpr int kClientHeight = 158;

    SelfUpdateWindow(DialogService &dialogs, WebUpdateSettings settings,
                     QWidget *mainWindow = nullptr);

    // The automatic check; returns when it and any accepted download have ended.
    void checkForProgramUpdate();
    // Shows the window without waiting for it, with Start visible.
    void showForManualCheck();

    QLabel *statusLabel = nullptr;  // status line
    QLabel *programLabel = nullptr; // program line
    QProgressBar *downloadProgress = nullptr;
    QPushButton *Startbutton = nullptr;
    QPushButton *BtnClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void onShown();
    void onClosed();
    void closeWindow();
    void onStartClicked();

    void setProgramLine(const QString &text) override;
    void setStatusLine(const QString &text) override;
    void setProgress(qint64 received, qint64 total) override;
    void showAndRaise() override;

    QWidget *buildHeader();
    QWidget *buildPanel();
    void centreOverMainWindow();

    WebUpdateCheck *m_check = nullptr;
    bool m_placed = false;
};
