/*
 * Sets up what all windows share, routes errors, and runs the program. The TkApplication
 * constructor installs font substitutes before setting the default font, styles hints and installs
 * HintRewriter, which takes over any tooltip event whose text contains '@'. Every event passes
 * through notify(), where a TkError or std::exception escaping a handler is logged and handed to
 * reportError. reportError goes to the callback given to setErrorReport, or to a message box if
 * none was set. runProgram claims the single-instance lock, builds the main window and its
 * companion windows, starts listening for other copies once the first frame is painted, and quits
 * when the main window closes.
 */
#include "ui/application.h"

#include "app/single_instance.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program_windows.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QToolTip>
#include <QWidget>

namespace
{
Q_LOGGING_CATEGORY(lcShell, "tk.ui.shell")

const QString kSansFace = QStringLiteral("Liberation Sans");
const QString kFallbackFace = QStringLiteral("DejaVu Sans");
} // namespace

// The substitutions have to exist before any font using these face names is resolved, which is why
// the constructor calls this before setFont.
void installFontSubstitutes()
{
    // Liberation Sans has Arial's metrics; it is the closest free face to the other two.
    for (const char *face : {"Segoe UI", "Arial", "Tahoma"})
        QFont::insertSubstitutions(QString::fromLatin1(face), {kSansFace, kFallbackFace});
}

QString HintRewriter::rewritten(const QString &hint)
{
    // The input is copied first because replace() changes the string in place and the parameter is
    // const.
    QString text = hint;
    return text.replace(QLatin1Char('@'), QLatin1Char('\n'));
}

bool HintRewriter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Hints without '@' return false and fall through to Qt's normal tooltip handling.
    if (!widget || !widget->toolTip().contains(QLatin1Char('@')))
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), rewritten(widget->toolTip()), widget);
    // Returning true consumes the event, so Qt does not also show the raw text on top of the
    // rewritten one.
    return true;
}

TkApplication::TkApplication(int &argc, char **argv)
    : QApplication(argc, argv), m_dialogs(std::make_unique<MessageBoxDialogService>())
{
    setApplicationName(QStringLiteral("tkmobil"));
    setApplicationDisplayName(QString::fromLatin1(kTitle));
    installFontSubstitutes();
    setFont(uiFont(QStringLiteral("Segoe UI"), 9));

    // Hints: white bold text in a flat dark window.
    QToolTip::setFont(uiFont(QStringLiteral("Segoe UI"), 8, true));
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, QColor(0x3c, 0x42, 0x4a));
    hints.setColor(QPalette::ToolTipText, Qt::white);
    QToolTip::setPalette(hints);
    // Installed on the application object, so it sees the tooltip event of every widget; as the
    // application's child it lives as long as the application.
    installEventFilter(new HintRewriter(this));
}

TkApplication::~TkApplication() = default;

void TkApplication::setErrorReport(std::function<void(const QString &)> report)
{
    m_report = std::move(report);
}

void TkApplication::reportError(const QString &message)
{
    qCWarning(lcShell) << "error report:" << message;
    if (m_report)
        m_report(message);
    else
        showErrorReport(*m_dialogs, message);
}

// Exceptions thrown in event handlers are caught here and reported, and the event counts as not
// handled, so exec() keeps running.
bool TkApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const TkError &error) {
        reportError(error.message());
    } catch (const std::exception &error) {
        reportError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

int runProgram(TkApplication &app)
{
    SingleInstance instance(QCoreApplication::applicationFilePath());
    // Other copies are listened for once the window is on screen; they keep asking till then.
    if (!instance.claim(SingleInstance::Listen::Later)) {
        qCInfo(lcShell) << "another copy runs from this program file; it was asked to come forward";
        // Exit code 0, because a second copy that ends after bringing the first one forward has
        // not failed.
        return 0;
    }
    qCInfo(lcShell) << "running as the first copy of" << QCoreApplication::applicationFilePath();
    MainWindowSetup setup;
    // The window's errors go through reportError, so a callback set with setErrorReport applies to
    // them as well.
    setup.errorReport = [&app](const QString &message) { app.reportError(message); };
    setup.watchAfterFirstFrame = true;
    MainWindow mainWindow(std::move(setup));
    QObject::connect(&mainWindow, &MainWindow::closed, &app, &QCoreApplication::quit);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow, [&mainWindow] {
        qCInfo(lcShell) << "a second copy asked this one to come forward";
        mainWindow.bringToFront();
    });
    // Listening starts with the first painted frame, to match Listen::Later above; until then a
    // second copy keeps asking.
    QObject::connect(&mainWindow, &MainWindow::firstFramePainted, &instance,
                     &SingleInstance::listen);
    // Built after the main window, which it takes by reference, and destroyed before it when this
    // function returns.
    ProgramWindows windows(mainWindow);
    mainWindow.show();
    return app.exec();
}
