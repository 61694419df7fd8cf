/*
 * Paints the SVG file over the whole widget. A build-time recording for the current size is
 * replayed when one exists; otherwise the file is read into an image, which is kept until the size
 * or the pixel ratio changes.
 */
#include "ui/svg_picture.h"

#include "ui/prepared_svg.h"

#include <QImageReader>
#include <QPainter>

SvgPicture::SvgPicture(const QString &file, QWidget *parent) : QWidget(parent), m_file(file)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

const QImage &SvgPicture::drawn(qreal ratio)
{
    const QSize pixels = size() * ratio;
    // The file is read again only when the pixel size or ratio differs from the cached image.
    if (m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio) {
        QImageReader reader(m_file);
        // Stretched over the whole widget, as the device pictures are designed.
        reader.setScaledSize(pixels);
        m_drawn = reader.read();
        m_drawn.setDevicePixelRatio(ratio);
    }
    return m_drawn;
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
        p.drawImage(rect(), drawn(devicePixelRatioF()));
    else
        m_recording.play(&p);
}
