// The application object and the program's start. TkApplication sets what holds for all
// windows (title, default font, font substitutes, hint look and the "@" line breaks in
// hints) and is the program's default error report: an exception that no handler caught
// ends at its notify(), is shown in a message box, and the event loop goes on.
//
// Start (runProgram):
//   1. one running copy per program file: a second copy raises the first and ends (0);
//   2. the windows in their fixed order, the main window first;
//   3. the event loop until the main window has closed.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>

class DialogService;
class MainWindow;
namespace tk
{
class Catalogue;
}
class TransferWindow;
class FlashingWindow;
class FirmwareChooser;
class SelfUpdateWindow;
class FlashLogView;
class FirmwareNewsWindow;
struct WebUpdateSettings;

// Maps the Windows face names the windows ask for to metric-compatible installed faces.
void installFontSubstitutes();

// Replaces every "@" in a hint by a line break before the hint is shown.
class HintRewriter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    static QString rewritten(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class TkApplication : public QApplication
{
    Q_OBJECT

public:
    static constexpr char kTitle[] = "Tarvesk Mobil Rarevavuzuve";

    TkApplication(int &argc, char **argv);
    ~TkApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // Where the default error report goes; message boxes unless set.
    void setErrorReport(std::function<void(const QString &)> report);
    void reportError(const QString &message);

private:
    std::unique_ptr<DialogService> m_dialogs;
    std::function<void(const QString &)> m_report;
};

// The seven windows after the main window (the list editor is the main window's own). The
// program acts as if they were created at start: what they read at creation is read at
// start, each is built the first time it is needed, translated in the language of that
// moment (the flashing window in the language of the start, which its window texts keep),
// and made known to the main window then. They go before the main window does.
class ProgramWindows
{
public:
    explicit ProgramWindows(MainWindow &mainWindow);
    ~ProgramWindows();

    TransferWindow &transferWindow();
    FlashingWindow &flashingWindow();
    FirmwareChooser &firmwareChooser();
    SelfUpdateWindow &selfUpdateWindow();
    FlashLogView &flashLogView();
    FirmwareNewsWindow &firmwareNewsWindow();

private:
    MainWindow &m_main;
    std::shared_ptr<const tk::Catalogue> m_startCatalogue;
    QString m_firmwareFolder;
    std::unique_ptr<WebUpdateSettings> m_webUpdateSettings;
    std::unique_ptr<TransferWindow> m_transferWindow;
    std::unique_ptr<FlashingWindow> m_flashingWindow;
    std::unique_ptr<FirmwareChooser> m_firmwareChooser;
    std::unique_ptr<SelfUpdateWindow> m_selfUpdateWindow;
    std::unique_ptr<FlashLogView> m_flashLogView;
    std::unique_ptr<FirmwareNewsWindow> m_firmwareNewsWindow;
};

// Runs the program: single-instance check, windows, event loop. Returns the exit code.
int runProgram(TkApplication &app);
