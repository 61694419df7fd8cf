// A small circular busy indicator: twelve spokes whose brightness runs round once every
// twelve steps, one step every 100 ms while the indicator is shown.
#pragma once

#include <QTimer>
#include <QWidget>

class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStepMs = 100;
    static constexpr int kSpokes = 12;

    explicit BusyIndicator(QWidget *parent = nullptr);
    int step() const { return m_step; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
