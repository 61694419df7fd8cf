#include "ui/flash_log_view.h"

#include "app/translate.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

FlashLogView::FlashLogView(QWidget *mainform) : QDialog(nullptr), m_mainform(mainform)
{
    setObjectName(QStringLiteral("FlashLogView"));
    setWindowTitle(QStringLiteral("FlashMonitor"));
    resize(kClientWidth, kClientHeight);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The window is never translated; its name for screen readers is, once.
    Memo1->setAccessibleName(tk::tr("Output of the flashing"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void FlashLogView::setLog(const QString &text)
{
    Memo1->setPlainText(text);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void FlashLogView::showEvent(QShowEvent *event)
{
    if (m_mainform)
        move(m_mainform->frameGeometry().center() - rect().center());
    // The flasher draws its progress bar in characters; a fixed pitch keeps it straight.
    // Set at the first showing: loading the face costs the program's start a few
    // milliseconds for a window that is rarely shown.
    if (!m_fixedPitch) {
        m_fixedPitch = true;
        Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    QDialog::showEvent(event);
}
