#include "ui/transfer_window.h"

#include "ui/window_translator.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TransferWindow::TransferWindow(QWidget *mainform) : QDialog(mainform)
{
    setObjectName(QStringLiteral("TransferWindow"));
    setWindowTitle(QStringLiteral("Transfer"));
    resize(kClientWidth, kClientHeight);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Transfer text"));
    m_ok = new QPushButton(QStringLiteral("Ok"), this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *column = new QVBoxLayout(this);
    column->addWidget(Memo1);
    auto *row = new QHBoxLayout;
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
