#include "ui/led_lamp.h"

#include "app/translate.h"
#include "ui/window_translator.h"

#include <QPainter>
#include <QRadialGradient>

LedLamp::LedLamp(QWidget *parent) : QWidget(parent)
{
    // Its name is its state, which window translation would put back to a start value.
    excludeFromTranslation(this);
    retranslate();
}

void LedLamp::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    retranslate();
    // repaint at once: the port opens right before a blocking identification.
    repaint();
}

void LedLamp::retranslate()
{
    setAccessibleName(m_lit ? tk::tr("Serial port open") : tk::tr("Serial port closed"));
}

void LedLamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QColor base = m_lit ? QColor(0x2e, 0xcc, 0x40) : QColor(0xb4, 0xb8, 0xbd);
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
    g.setColorAt(0, base.lighter(m_lit ? 170 : 130));
    g.setColorAt(1, base.darker(110));
    p.setPen(QPen(QColor(0x70, 0x76, 0x7d), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}
