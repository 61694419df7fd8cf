/*
 * A tool dialog that shows one firmware news document as HTML in a frameless text browser above a
 * fixed-height grey panel with a default OK button. setNews replaces the content before each
 * showing, and the dialog centres itself on its parent whenever it is shown.
 */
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
    // The window and the text browser share this font at kTextPixels.
    return uiFontPixels(QStringLiteral("Segoe UI"), FirmwareNewsWindow::kTextPixels);
}
} // namespace

FirmwareNewsWindow::FirmwareNewsWindow(QWidget *mainWindow) : QDialog(mainWindow, Qt::Tool)
{
    setObjectName(QStringLiteral("FirmwareNewsWindow"));
    setFont(segoeUi());
    resize(kClientWidth, kClientHeight);

    newsText = new QTextBrowser(this);
    newsText->setObjectName(QStringLiteral("newsText"));
    newsText->setFont(segoeUi());
    newsText->setFrameShape(QFrame::NoFrame);
    // Without a frame the text would touch the window's edge.
    newsText->document()->setDocumentMargin(12);
    // Links in the news are the maker's pages: open them in the browser, not in here.
    newsText->setOpenExternalLinks(true);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("BottomPanel"));
    panel->setFixedHeight(kPanelHeight);
    // Without auto-fill the panel would not paint its own background, and the grey set below would
    // not show.
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    panel->setPalette(grey);

    OkButton = new QPushButton(QStringLiteral("&OK"), panel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    // OK accepts the dialog, so exec() returns with Accepted.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch();
    row->addWidget(OkButton);

    auto *column = new QVBoxLayout(this);
    // With no margins or spacing the text takes all the height above the panel, which keeps its
    // fixed kPanelHeight.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(newsText);
    column->addWidget(panel);
}

void FirmwareNewsWindow::setNews(const QString &html)
{
    newsText->clear();
    newsText->setHtml(html);
}

void FirmwareNewsWindow::showEvent(QShowEvent *event)
{
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
