#include "ui/application.h"

#include "app/single_instance.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_news_window.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/receiver_list_window.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QToolTip>
#include <QWidget>

namespace
{
Q_LOGGING_CATEGORY(lcShell, "tk.ui.shell")

const QString kSansFace = QStringLiteral("Liberation Sans");
const QString kFallbackFace = QStringLiteral("DejaVu Sans");
} // namespace

void installFontSubstitutes()
{
    // Liberation Sans has Arial's metrics; it is the closest free face to the other two.
    for (const char *face : {"Segoe UI", "Arial", "Tahoma"})
        QFont::insertSubstitutions(QString::fromLatin1(face), {kSansFace, kFallbackFace});
}

QString HintRewriter::rewritten(const QString &hint)
{
    QString text = hint;
    return text.replace(QLatin1Char('@'), QLatin1Char('\n'));
}

bool HintRewriter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !widget->toolTip().contains(QLatin1Char('@')))
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), rewritten(widget->toolTip()), widget);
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

ProgramWindows::ProgramWindows(MainWindow &mainWindow)
    : m_main(mainWindow), m_startCatalogue(tk::catalogue()),
      m_firmwareFolder(mainWindow.firmwareUpdatesFolder()),
      m_webUpdateSettings(
          std::make_unique<WebUpdateSettings>(WebUpdateSettings::forProgram(mainWindow.config())))
{
    m_main.setProgramWindows(this);
}

ProgramWindows::~ProgramWindows()
{
    m_main.setProgramWindows(nullptr);
}

TransferWindow &ProgramWindows::transferWindow()
{
    if (!m_transferWindow) {
        m_transferWindow = std::make_unique<TransferWindow>(&m_main);
        m_main.builtTransferWindow = m_transferWindow.get();
    }
    return *m_transferWindow;
}

FlashingWindow &ProgramWindows::flashingWindow()
{
    if (!m_flashingWindow) {
        const std::shared_ptr<const tk::Catalogue> now = tk::catalogue();
        tk::setCatalogue(m_startCatalogue);
        const auto restore = qScopeGuard([&now] { tk::setCatalogue(now); });
        m_flashingWindow = std::make_unique<FlashingWindow>(
            m_main.flashingHooks(), m_main.config(), m_firmwareFolder, m_main.dialogs(), &m_main);
        m_main.builtFlashingWindow = m_flashingWindow.get();
        m_flashingWindow->builtFirmwareChooser = m_firmwareChooser.get();
        m_flashingWindow->builtFlashLogView = m_flashLogView.get();
        m_flashingWindow->chooserSource = [this] { return &firmwareChooser(); };
    }
    return *m_flashingWindow;
}

FirmwareChooser &ProgramWindows::firmwareChooser()
{
    if (!m_firmwareChooser) {
        m_firmwareChooser = std::make_unique<FirmwareChooser>(m_main.config(), &m_main);
        m_main.builtFirmwareChooser = m_firmwareChooser.get();
        if (m_flashingWindow)
            m_flashingWindow->builtFirmwareChooser = m_firmwareChooser.get();
    }
    return *m_firmwareChooser;
}

SelfUpdateWindow &ProgramWindows::selfUpdateWindow()
{
    if (!m_selfUpdateWindow) {
        m_selfUpdateWindow = std::make_unique<SelfUpdateWindow>(
            m_main.dialogs(), std::move(*m_webUpdateSettings), &m_main);
        m_main.builtSelfUpdateWindow = m_selfUpdateWindow.get();
    }
    return *m_selfUpdateWindow;
}

FlashLogView &ProgramWindows::flashLogView()
{
    if (!m_flashLogView) {
        m_flashLogView = std::make_unique<FlashLogView>(&m_main);
        m_main.builtFlashLogView = m_flashLogView.get();
        // The log the flashing window kept meanwhile.
        if (m_flashingWindow) {
            m_flashingWindow->builtFlashLogView = m_flashLogView.get();
            m_flashLogView->setLog(m_flashingWindow->sequence().report().monitorText());
        }
    }
    return *m_flashLogView;
}

FirmwareNewsWindow &ProgramWindows::firmwareNewsWindow()
{
    if (!m_firmwareNewsWindow) {
        m_firmwareNewsWindow = std::make_unique<FirmwareNewsWindow>(&m_main);
        m_firmwareNewsWindow->setWindowTitle(m_main.firmwareNewsCaption());
        m_main.builtFirmwareNewsWindow = m_firmwareNewsWindow.get();
    }
    return *m_firmwareNewsWindow;
}

int runProgram(TkApplication &app)
{
    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.claim()) {
        qCInfo(lcShell) << "another copy runs from this program file; it was asked to come forward";
        return 0;
    }
    qCInfo(lcShell) << "running as the first copy of" << QCoreApplication::applicationFilePath();
    MainWindow mainWindow;
    QObject::connect(&mainWindow, &MainWindow::closed, &app, &QCoreApplication::quit);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow, [&mainWindow] {
        qCInfo(lcShell) << "a second copy asked this one to come forward";
        mainWindow.bringToFront();
    });
    ProgramWindows windows(mainWindow);
    mainWindow.show();
    return app.exec();
}
