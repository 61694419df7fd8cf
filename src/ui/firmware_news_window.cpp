#include "ui/firmware_news_window.h"

#include "ui/fonts.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace
{
QFont segoeUi()
{
    return uiFontPixels(QStringLiteral("Segoe UI"), FirmwareNewsWindow::kTextPixels);
}
} // namespace

FirmwareNewsWindow::FirmwareNewsWindow(QWidget *mainform) : QDialog(mainform, Qt::Tool)
{
    setObjectName(QStringLiteral("FirmwareNewsWindow"));
    setFont(segoeUi());
    resize(kClientWidth, kClientHeight);

    HTMLStaticText1 = new QTextBrowser(this);
    HTMLStaticText1->setObjectName(QStringLiteral("HTMLStaticText1"));
    HTMLStaticText1->setFont(segoeUi());
    HTMLStaticText1->setFrameShape(QFrame::NoFrame);
    // Without a frame the text would touch the window's edge.
    HTMLStaticText1->document()->setDocumentMargin(12);
    // Links in the news are the maker's pages: open them in the browser, not in here.
    HTMLStaticText1->setOpenExternalLinks(true);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("BottomPanel"));
    panel->setFixedHeight(kPanelHeight);
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    panel->setPalette(grey);

    OkButton = new QPushButton(QStringLiteral("&OK"), panel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch();
    row->addWidget(OkButton);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(HTMLStaticText1);
    column->addWidget(panel);
}

void FirmwareNewsWindow::setNews(const QString &html)
{
    HTMLStaticText1->clear();
    HTMLStaticText1->setHtml(html);
}

void FirmwareNewsWindow::showEvent(QShowEvent *event)
{
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
