#include "ui/svg_picture.h"

#include <QPainter>

SvgPicture::SvgPicture(const QString &file, QWidget *parent) : QWidget(parent), m_file(file)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

SvgPicture::~SvgPicture() = default;

QSvgRenderer &SvgPicture::renderer() const
{
    if (!m_renderer)
        m_renderer = std::make_unique<QSvgRenderer>(m_file);
    return *m_renderer;
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    renderer().render(&p, rect());
}
