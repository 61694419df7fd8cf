/*
 * Builds the flash monitor, a top-level dialog filled edge to edge by one read-only, fixed-pitch
 * text box. setLog swaps in the whole log and scrolls to its end, and each show centres the window
 * on the main window.
 */
#include "ui/uMonitor.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

// It has no parent, so it is its own top-level window; the main window is kept only for centring.
TFormMonitor::TFormMonitor(QWidget *mainform) : QDialog(nullptr), m_mainform(mainform)
{
    setObjectName(QStringLiteral("FormMonitor"));
    setWindowTitle(QStringLiteral("FlashMonitor"));
    resize(kClientWidth, kClientHeight);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The flasher draws its progress bar in characters; a fixed pitch keeps it straight.
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TFormMonitor::setLog(const QString &text)
{
    Memo1->setPlainText(text);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TFormMonitor::showEvent(QShowEvent *event)
{
    if (m_mainform)
        move(m_mainform->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
