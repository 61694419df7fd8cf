#include "ui/flash_log_view.h"

#include "app/translate.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

FlashLogView::FlashLogView(QWidget *mainWindow) : QDialog(nullptr), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("FlashLogView"));
    setWindowTitle(QStringLiteral("FlashMonitor"));
    resize(kClientWidth, kClientHeight);

    logText = new QPlainTextEdit(this);
    logText->setObjectName(QStringLiteral("logText"));
    logText->setReadOnly(true);
    // The window is never translated; its name for screen readers is, once.
    logText->setAccessibleName(tk::tr("Output of the flashing"));
    logText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logText);
}

void FlashLogView::setLog(const QString &text)
{
    logText->setPlainText(text);
    logText->verticalScrollBar()->setValue(logText->verticalScrollBar()->maximum());
}

void FlashLogView::showEvent(QShowEvent *event)
{
    if (m_mainWindow)
        move(m_mainWindow->frameGeometry().center() - rect().center());
    // The flasher draws its progress bar in characters; a fixed pitch keeps it straight.
    // Set at the first showing: loading the face costs the program's start a few
    // milliseconds for a window that is rarely shown.
    if (!m_fixedPitch) {
        m_fixedPitch = true;
        logText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    QDialog::showEvent(event);
}
