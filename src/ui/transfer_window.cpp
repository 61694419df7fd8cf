/*
 * Builds the transfer window, a text box above a right-aligned default Ok button that accepts the
 * dialog, and centres the window over its parent each time it is shown.
 */
#include "ui/transfer_window.h"

#include "ui/window_translator.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TransferWindow::TransferWindow(QWidget *mainWindow) : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("TransferWindow"));
    setWindowTitle(QStringLiteral("Transfer"));
    resize(kClientWidth, kClientHeight);

    transferText = new QPlainTextEdit(this);
    transferText->setObjectName(QStringLiteral("transferText"));
    transferText->setAccessibleName(QStringLiteral("Transfer text"));
    m_ok = new QPushButton(QStringLiteral("Ok"), this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // Made with the dialog as its parent, it becomes the dialog's layout and holds the text box
    // above the button row.
    auto *column = new QVBoxLayout(this);
    column->addWidget(transferText);
    auto *row = new QHBoxLayout;
    // The stretch pushes Ok to the right end of its row.
    row->addStretch();
    row->addWidget(m_ok);
    column->addLayout(row);

    translateWindow(this);
}

void TransferWindow::showEvent(QShowEvent *event)
{
    // Centred on the main window each time it is shown.
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
