#include "ui/svg_picture.h"

#include <QPainter>

SvgPicture::SvgPicture(const QString &file, QWidget *parent) : QWidget(parent), m_renderer(file)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_renderer.render(&p, rect());
}
