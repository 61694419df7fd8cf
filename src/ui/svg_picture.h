// A picture drawn from an SVG file, scaled to the widget (the device pictures and logos).
#pragma once

#include <QSvgRenderer>
#include <QWidget>

class SvgPicture : public QWidget
{
    Q_OBJECT

public:
    explicit SvgPicture(const QString &file, QWidget *parent = nullptr);
    bool isValid() const { return m_renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer m_renderer;
};
