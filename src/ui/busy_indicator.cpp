#include "ui/busy_indicator.h"

#include <QPainter>

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent)
{
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        // repaint, not update: the indicator shows during blocking exchanges that let
        // timers run only between bytes.
        repaint();
    });
}

void BusyIndicator::showEvent(QShowEvent *)
{
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(side / 20.0, side / 20.0);
    QPen pen(QColor(0x1f, 0x78, 0xc1), 2.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the brightest; the others fade behind it.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor c = pen.color();
        c.setAlphaF(float(1.0 - 0.8 * age / (kSpokes - 1)));
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        p.rotate(360.0 * i / kSpokes);
        p.drawLine(QPointF(0, -4.5), QPointF(0, -8.5));
        p.restore();
    }
}
