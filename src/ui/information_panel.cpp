#include "ui/information_panel.h"

#include "app/translate.h"
#include "ui/bootloader_panel.h"
#include "ui/busy_indicator.h"
#include "ui/widget_kit.h"
#include "ui/window_translator.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>

namespace
{

using widget_kit::keepPlaceWhenHidden;
using widget_kit::named;

const QColor kPanelGrey(0xea, 0xea, 0xea);

// The rounded frame the device pages sit in.
class RoundedFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xd2, 0xd5, 0xd9), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

InformationPanel::InformationPanel(const PageActions &actions, DeviceSettings &settings,
                                   QWidget *parent)
    : QWidget(parent), m_actions(actions), m_settings(settings)
{
    setObjectName(QStringLiteral("InformationPanel"));
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kPanelGrey);
    setPalette(grey);
    setMinimumWidth(kMinimumWidth);

    busyIndicator = named(new BusyIndicator(this), "busyIndicator");
    busyIndicator->setFixedSize(20, 20);
    keepPlaceWhenHidden(busyIndicator);
    busyIndicator->hide();
    headingLabel =
        widget_kit::label(this, "deviceHeadingLabel", {}, widget_kit::designFont(16, false));
    keepPlaceWhenHidden(headingLabel);
    headingLabel->hide();

    // The busy indicator at 10,35, the title at 36,30, the page area at 20,68 and 19 from
    // the right edge.
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(busyIndicator);
    title->addWidget(headingLabel, 1);
    auto *pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(10, 0, 0, 0);
    pageRow->addWidget(buildPageFrame());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 28, 19, 18);
    column->setSpacing(8);
    column->addLayout(title);
    column->addLayout(pageRow, 1);
    buildNoDevicePage();
    connect(pages, &QStackedWidget::currentChanged, this, [this](int index) {
        if (m_receiverPage && pages->widget(index) == m_receiverPage)
            Q_EMIT receiverPageShown();
    });
}

QWidget *InformationPanel::buildPageFrame()
{
    auto *frame = named(new RoundedFrame(this), "PageArea");
    frame->setMinimumSize(547, 372);
    pages = named(new QStackedWidget(frame), "devicePages");
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
    return frame;
}

void InformationPanel::buildNoDevicePage()
{
    noDevicePage = named(new QWidget, "noDevicePage");
    // Text to read, not to edit or select: a label, which starts much sooner than a text
    // view, at the place a text view's margin would put it. A screen reader reads the text.
    infoText = named(new QLabel(noDevicePage), "infoText");
    infoText->setTextFormat(Qt::PlainText);
    infoText->setWordWrap(true);
    infoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoText->setMargin(4);
    infoText->setFont(widget_kit::designFont(16, false));
    infoText->setAutoFillBackground(true);
    QPalette grey = infoText->palette();
    grey.setColor(QPalette::Window, kPanelGrey);
    infoText->setPalette(grey);
    // Over the request to connect a device, which a device in its boot loader does not need.
    bootloaderPanel = new BootloaderPanel(noDevicePage);
    bootloaderPanel->hide();
    auto *place = new QGridLayout(noDevicePage);
    place->setContentsMargins(12, 12, 12, 12);
    place->addWidget(infoText, 0, 0);
    place->addWidget(bootloaderPanel, 0, 0);
    pages->addWidget(noDevicePage);
    pages->setCurrentWidget(noDevicePage);
}

template <typename Page> Page *InformationPanel::built(Page *page)
{
    pages->addWidget(page);
    // Built after the window was translated: its texts in the language of now.
    translateWindow(page);
    return page;
}

TransmitterPage *InformationPanel::transmitterPage()
{
    if (!m_transmitterPage)
        m_transmitterPage = built(new TransmitterPage(m_actions, m_settings));
    return m_transmitterPage;
}

ReceiverPage *InformationPanel::receiverPage()
{
    if (!m_receiverPage) {
        m_receiverPage = built(new ReceiverPage(m_actions));
        Q_EMIT receiverPageBuilt(m_receiverPage);
    }
    return m_receiverPage;
}

RepeaterPage *InformationPanel::repeaterPage()
{
    if (!m_repeaterPage)
        m_repeaterPage = built(new RepeaterPage(m_actions));
    return m_repeaterPage;
}

void InformationPanel::showPage(DevicePage *page, const QString &heading, const QString &version)
{
    pages->setCurrentWidget(page);
    infoText->clear();
    headingLabel->setText(heading);
    headingLabel->show();
    page->versionLabel->setText(version);
}

void InformationPanel::showNoDevice()
{
    pages->setCurrentWidget(noDevicePage);
    // The heading's visibility stays: hidden at start, shown once a device has been.
    headingLabel->setText(tk::tr("No device connected"));
    infoText->setText(
        tk::tr("Please connect the Tarvesk Mobil device with the USB port of the computer.") +
        QStringLiteral("\n\n") +
        tk::tr("If the Tarvesk Mobil device is switched off, you have to switch the device on "
               "again."));
}
