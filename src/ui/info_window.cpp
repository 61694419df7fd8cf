/*
 * Builds the info card as a frameless, translucent, always-on-top tool window, sized to the card
 * plus a kShadow margin on each side. The logo and three text labels are placed by hand at card
 * coordinates shifted by kShadow, and paintEvent draws the shadow, the card and its grey bottom
 * band. popUp centres the window and starts a single-shot timer that closes it; a mouse press
 * closes it sooner.
 */
#include "ui/info_window.h"

#include "tk_version.h"

#include "ui/fonts.h"
#include "ui/svg_picture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace
{
// With no layout, each label is placed by hand: x and y count from the card's corner, and
// adjustSize fits the label to its text.
QLabel *textAt(QWidget *parent, const QString &text, const QFont &font, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->move(InfoWindow::kShadow + x, InfoWindow::kShadow + y);
    label->adjustSize();
    return label;
}
} // namespace

InfoWindow::InfoWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("InfoWindow"));
    // Lets the rounded corners and the shadow margin outside the card show what lies behind the
    // window.
    setAttribute(Qt::WA_TranslucentBackground);
    // For example, 540 + 2 × 8 = 556 wide and 300 + 2 × 8 = 316 high.
    setFixedSize(kWidth + 2 * kShadow, kHeight + 2 * kShadow);

    auto *picture = new SvgPicture(QStringLiteral(":/icons/logo.svg"), this);
    // Centres the 160-wide logo on the card: 8 + (540 − 160) / 2 = 198.
    picture->setGeometry(kShadow + (kWidth - 160) / 2, kShadow + 120, 160, 46);

    const QString tahoma = QStringLiteral("Tahoma");
    textAt(this, QStringLiteral(TK_PRODUCT_NAME), uiFont(tahoma, 15, true), 25, 30)
        ->setObjectName("ProductName");
    textAt(this, QStringLiteral(TK_FILE_VERSION), uiFont(tahoma, 14), 25, 55)
        ->setObjectName("FileVersion");
    textAt(this, QStringLiteral(TK_COPYRIGHT), uiFont(tahoma, 8), 25, 250)
        ->setObjectName("LegalCopyright");

    m_lifetime.setSingleShot(true);
    m_lifetime.setInterval(kLifetimeMs);
    connect(&m_lifetime, &QTimer::timeout, this, &QWidget::close);
}

void InfoWindow::popUp(QWidget *over)
{
    // With no window given, the card centres on the primary screen's available area.
    const QRect area =
        over ? over->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
    show();
    raise();
    m_lifetime.start();
}

void InfoWindow::mousePressEvent(QMouseEvent *)
{
    close();
}

void InfoWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(kShadow, kShadow, kWidth, kHeight);
    // A soft shadow: concentric rounded outlines fading outward.
    for (int i = kShadow; i > 0; --i) {
        // Alpha rises as i shrinks: the outermost ring (i = 8) gets 6 and the innermost (i = 1)
        // gets 27. The overlapping rings add up to a shadow that darkens toward the card and sits
        // 2 pixels low.
        QColor c(0, 0, 0, 6 + 3 * (kShadow - i));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0xc8, 0xcc, 0xd2), 1));
    p.drawRoundedRect(card, kRadius, kRadius);
    QPainterPath band;
    band.addRoundedRect(card, kRadius, kRadius);
    // The clip keeps the 64-pixel grey band inside the card's rounded bottom corners.
    p.setClipPath(band);
    p.fillRect(QRectF(card.left(), card.bottom() - 64, card.width(), 64), QColor(0xea, 0xea, 0xea));
}
