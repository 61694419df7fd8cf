/*
 * Implements the badge: construction sets a bold 9-point font, a hand cursor and tab focus,
 * sizeHint fits the box to the text, and paintEvent draws the fill, the centred text and, while
 * focused, a dotted inner ring.
 */
#include "ui/status_badge.h"

#include "ui/fonts.h"

#include <QPainter>

StatusBadge::StatusBadge(QWidget *parent) : QAbstractButton(parent)
{
    setFont(uiFont(QStringLiteral("Segoe UI"), 9, true));
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with the space bar, like any button.
    setFocusPolicy(Qt::TabFocus);
}

QSize StatusBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    // The width is the text's advance plus the spacing and half the radius on each side, so a
    // 120-pixel text gives 120 + 2 × (5 + 5) = 140; the height is the font's height plus 10.
    return {fm.horizontalAdvance(text()) + 2 * (kSpacing + kRadius / 2),
            fm.height() + 2 * kSpacing};
}

void StatusBadge::showEvent(QShowEvent *event)
{
    adjustSize();
    QAbstractButton::showEvent(event);
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed badge is drawn in a darker cyan.
    const QColor fill = isDown() ? QColor(0x00, 0xb0, 0xe0) : QColor(0x00, 0xcc, 0xff);
    p.setPen(QPen(QColor(0x99, 0xcc, 0xff), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2, kRadius - 2);
    }
}
