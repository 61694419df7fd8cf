// A picture drawn from an SVG file, scaled to the widget (the device pictures and logos).
// The file is read at the first painting: of the five device pictures only one is shown.
#pragma once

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer &renderer() const;

    QString m_file;
    mutable std::unique_ptr<QSvgRenderer> m_renderer;
};
