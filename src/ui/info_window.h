// The information window of the ribbon's info button: a borderless rounded card with a
// shadow showing the product name, version and copyright. It closes itself after five
// seconds, or at once when clicked.
#pragma once

#include <QTimer>
#include <QWidget>

class InfoWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 300;
    static constexpr int kRadius = 10;
    static constexpr int kShadow = 8;
    static constexpr int kLifetimeMs = 5000;

    explicit InfoWindow(QWidget *parent = nullptr);
    // Shows the window centred on the given one (or the screen) and starts its lifetime.
    void popUp(QWidget *over);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QTimer m_lifetime;
};
