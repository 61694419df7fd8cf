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

// Runs the program: single-instance check, windows, event loop. Returns the exit code.
int runProgram(TkApplication &app);
