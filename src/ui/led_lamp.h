// The connection lamp: a round lamp, green while lit, grey otherwise.
#pragma once

#include <QWidget>

class LedLamp : public QWidget
{
    Q_OBJECT

public:
    explicit LedLamp(QWidget *parent = nullptr);
    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    QSize sizeHint() const override { return {25, 25}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
};
