#include "ui/svg_picture.h"

#include "ui/prepared_svg.h"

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
    if (m_recordedSize != size()) {
        m_recording = preparedRecording(m_file, size());
        m_recordedSize = size();
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_recording.isNull())
        renderer().render(&p, rect());
    else
        m_recording.play(&p);
}
