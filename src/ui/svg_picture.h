// A picture drawn from an SVG file, scaled to the widget (the device pictures and logos).
// The file is read at the first painting: of the five device pictures only one is shown.
// At a size prepared at build time the picture is replayed from its recording instead, and
// the file is not read at all (prepared_svg.h).
#pragma once

#include <QPicture>
#include <QSvgRenderer>
#include <QWidget>
#include <memory>

class SvgPicture : public QWidget
{
    Q_OBJECT

public:
    explicit SvgPicture(const QString &file, QWidget *parent = nullptr);
    ~SvgPicture() override;
    bool isValid() const { return renderer().isValid(); }
    const QString &file() const { return m_file; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer &renderer() const;

    QString m_file;
    mutable std::unique_ptr<QSvgRenderer> m_renderer;
    QPicture m_recording; // for m_recordedSize; null when none was prepared
    QSize m_recordedSize;
};
