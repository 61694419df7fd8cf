// A picture drawn from an SVG file, scaled to the widget (the device pictures and logos).
// At a size prepared at build time the picture is replayed from its recording, and the
// file is not read at all (prepared_svg.h). At any other size the file is drawn by Qt's
// SVG image plugin when first painted at that size (of the five device pictures only one
// is shown), so the program itself needs no SVG library.
#pragma once

#include <QImage>
#include <QPicture>
#include <QWidget>

class SvgPicture : public QWidget
{
    Q_OBJECT

public:
    explicit SvgPicture(const QString &file, QWidget *parent = nullptr);
    const QString &file() const { return m_file; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The file drawn at the widget's size in pixels at ratio, kept for the next painting.
    const QImage &drawn(qreal ratio);

    QString m_file;
    QPicture m_recording; // for m_recordedSize; null when none was prepared
    QSize m_recordedSize;
    QImage m_drawn;
};
